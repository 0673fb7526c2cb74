// Signals and measurements shared by the voice-effect and export tests of
// the core's internals (header-only: it needs the internal pitch tracker).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analisis/detector_tono.h"

namespace velisto::prueba {

// A voice-like harmonic tone: `midi` pitch, eight harmonics falling as 1/k,
// peak about `nivel`, `segundos` long at `tasa` Hz, with 10 ms fades.
inline std::vector<float> tonoArmonico(double midi, double segundos, int32_t tasa,
                                       float nivel = 0.3f) {
    const double f0 = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
    const auto n = static_cast<size_t>(segundos * tasa);
    const size_t fundido = static_cast<size_t>(tasa / 100);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / tasa;
        double v = 0.0;
        for (int k = 1; k <= 8; ++k) v += std::sin(2.0 * M_PI * f0 * k * t) / k;
        double e = 1.0;
        if (i < fundido) e = double(i) / fundido;
        if (n - i < fundido) e = double(n - i) / fundido;
        x[i] = static_cast<float>(nivel * 0.55 * v * e);
    }
    return x;
}

// Median MIDI pitch of the voiced frames whose time lies in desde..hasta
// seconds, measured with the core's pitch tracker; 0 when none is voiced.
inline double tonoMediano(const std::vector<float>& x, int32_t tasa, double desde, double hasta) {
    vn::DetectorTono detector(tasa);
    std::vector<vn::TramaTono> tramas;
    detector.analizar(x.data(), x.size(), tramas);
    std::vector<double> tonos;
    for (const vn::TramaTono& t : tramas) {
        if (t.sonora && t.tiempo >= desde && t.tiempo <= hasta) tonos.push_back(t.midi);
    }
    if (tonos.empty()) return 0.0;
    std::nth_element(tonos.begin(), tonos.begin() + tonos.size() / 2, tonos.end());
    return tonos[tonos.size() / 2];
}

// Root mean square of x[desde, hasta).
inline double rmsDe(const std::vector<float>& x, size_t desde, size_t hasta) {
    hasta = std::min(hasta, x.size());
    if (hasta <= desde) return 0.0;
    double s = 0.0;
    for (size_t i = desde; i < hasta; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(hasta - desde));
}

}  // namespace velisto::prueba
