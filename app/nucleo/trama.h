// One analysis frame as the application keeps it.
#pragma once

struct Trama {
    double tiempo = 0;     // song time of the frame, seconds
    double midi = 0;       // sung pitch as a fractional MIDI note, 0 when unvoiced
    bool sonora = false;   // the frame is voiced
    bool afinada = false;  // in tune with the expected note (false without a take)
    int nota = -1;         // index of the expected reference note, -1 for none
};
