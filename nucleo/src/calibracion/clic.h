// The latency calibration's click signal and its schedule for one rate.
#pragma once

#include <cstdint>
#include <vector>

namespace vn {

// Timing of one calibration run, in frames at rate R (whole frames, the
// fraction dropped). At 48000 Hz: click 192, first 12000, spacing 24000,
// window 232800 (4.85 s), search 28800, noise 4800.
struct PlanClics {
    static constexpr int32_t kCantidad = 8;  // clicks per run
    int64_t largo = 0;                       // click length, trunc(0.004 R)
    int64_t primero = 0;                     // first click after the start, trunc(0.25 R)
    int64_t separacion = 0;                  // click spacing, trunc(0.5 R)
    int64_t ventana = 0;   // frames recorded per run, trunc(0.6 R) + first + 8 spacing
    int64_t busqueda = 0;  // search span after a click, trunc(0.6 R)
    int64_t ruido = 0;     // noise span before a click, R div 10

    static PlanClics para(int32_t tasa);
    // Offset of click k (0..7) from the run's start.
    int64_t posicion(int32_t k) const { return primero + k * separacion; }
};

// Configuring: the click for `tasa`: trunc(0.004 tasa) samples of a 2 kHz
// sine under a Hann window, peak 0.8 (computed in double, stored as float).
std::vector<float> generar_clic(int32_t tasa);

}  // namespace vn
