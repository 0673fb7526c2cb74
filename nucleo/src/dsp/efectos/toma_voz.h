// A recorded take as the export sees it.
#pragma once

#include <cstdint>
#include <vector>

namespace vn {

struct TomaVoz {
    std::vector<float> muestras;  // mono voice, full scale 1.0
    int32_t tasa = 48000;         // Hz
    double inicio = 0.0;          // song time of the first sample, seconds
    double tempo = 1.0;           // take time t is song time inicio + tempo * t
    float transposicion = 0.0f;   // semitones the reference pitches are raised by
};

// Rates the voice effects and the stretcher accept; a take outside this
// range is refused by the export.
inline constexpr int32_t kTasaMin = 8000;
inline constexpr int32_t kTasaMax = 192000;

}  // namespace vn
