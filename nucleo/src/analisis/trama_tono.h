// One pitch frame of the tracker: one every 10 ms of input.
#pragma once

namespace vn {

struct TramaTono {
    // Seconds from the first sample handed to the tracker to the centre of the
    // frame's 512 analysed samples (the owner may replace it by song time).
    double tiempo = 0.0;
    // Fractional MIDI note number (69 = 440 Hz); 0 when not voiced.
    float midi = 0.0f;
    // Root mean square of the 512 analysed samples at 16 kHz (full scale 1.0).
    float rms = 0.0f;
    // 1 minus the normalised difference at the chosen lag (1 = periodic).
    float claridad = 0.0f;
    // A period was found, the level reached the gate and the frequency lies
    // in 60..1100 Hz.
    bool sonora = false;
};

}  // namespace vn
