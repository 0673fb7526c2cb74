// Finds the calibration clicks in a recorded microphone signal.
#pragma once

#include <cstdint>
#include <vector>

namespace vn {

struct ResultadoCalibracion {
    bool fiable = false;         // spread of at most 5 ms with 4 or more clicks
    double retardo_s = 0.0;      // median delay, seconds
    double dispersion_ms = 0.0;  // median absolute deviation, milliseconds
    int32_t detectados = 0;      // clicks found
};

// Worker thread. `x` holds `n` microphone samples from the run's start;
// `posiciones` the clicks' offsets into it. Each click's onset is the first
// sample of the absolute first difference that reaches max(8 × the upper
// median of the 0.1 s before it, 0.3 × its peak over the next 0.6 s), so a
// clean click delayed by D is reported as D plus the few samples its
// windowed rise takes to cross 0.3 × peak (37 samples at 48 kHz).
// Allocates scratch lists; use the overload with `trabajo` to reuse them.
ResultadoCalibracion analizar_clics(const float* x, int64_t n, int32_t tasa,
                                    const std::vector<int64_t>& posiciones);

// The same with caller-owned scratch, kept between runs.
struct TrabajoClics {
    std::vector<float> diferencia;
    std::vector<float> ruido;
    std::vector<double> retardos;
};
ResultadoCalibracion analizar_clics(const float* x, int64_t n, int32_t tasa,
                                    const std::vector<int64_t>& posiciones, TrabajoClics& trabajo);

}  // namespace vn
