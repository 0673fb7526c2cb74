/*
 * Measures how late each click shows up in a recording and reduces the delays to one median and
 * its spread. Each expected position is judged alone, by the noise just before it and the peak
 * after it, and contributes one delay or none. The lists in TrabajoClics are overwritten on each
 * call, so two threads must not share one.
 */
#include "calibracion/analizar_clics.h"

#include <algorithm>
#include <cmath>

namespace vn {

ResultadoCalibracion analizar_clics(const float* x, int64_t n, int32_t tasa,
                                    const std::vector<int64_t>& posiciones) {
    TrabajoClics trabajo;
    return analizar_clics(x, n, tasa, posiciones, trabajo);
}

ResultadoCalibracion analizar_clics(const float* x, int64_t n, int32_t tasa,
                                    const std::vector<int64_t>& posiciones, TrabajoClics& trabajo) {
    ResultadoCalibracion r;
    if (x == nullptr || n < 2 || tasa <= 0) return r;

    // The absolute first difference: a click's 2 kHz burst stands out in it
    // far more than low-frequency room rumble and hum do.
    std::vector<float>& d = trabajo.diferencia;
    d.resize(static_cast<size_t>(n));
    d[0] = 0.0f;
    for (int64_t i = 1; i < n; ++i) d[static_cast<size_t>(i)] = std::fabs(x[i] - x[i - 1]);

    const int64_t ruido_max = tasa / 10;
    const int64_t busqueda = static_cast<int64_t>(0.6 * tasa);
    std::vector<double>& retardos = trabajo.retardos;
    retardos.clear();

    for (const int64_t p : posiciones) {
        if (p < 0 || p >= n) continue;
        // Noise: upper median of at most 0.1 s of difference before the click.
        const int64_t lo = std::max<int64_t>(p - ruido_max, 0);
        // Keeps the range from being empty: a click at 0 takes just d[0], a noise of 0.
        const int64_t hi = std::max<int64_t>(lo + 1, p);
        std::vector<float>& v = trabajo.ruido;
        v.assign(d.begin() + lo, d.begin() + hi);
        const auto rango = v.begin() + (hi - lo) / 2;
        std::nth_element(v.begin(), rango, v.end());
        const double ruido = *rango;

        const int64_t e = std::min<int64_t>(n, p + busqueda);
        double pico = 0.0;
        for (int64_t i = p; i < e; ++i) pico = std::max<double>(pico, d[static_cast<size_t>(i)]);
        // In digital silence both values are 0 and the first test passes; without the second, the
        // threshold would be 0 and the click's own position would count as its onset.
        if (pico < 6.0 * ruido || pico <= 0.0 || e <= p) continue;

        // With noise 0.01, a peak of 0.2 gives max(0.08, 0.06) = 0.08, and a peak of 0.5 gives
        // 0.15.
        const double umbral = std::max(8.0 * ruido, 0.3 * pico);
        for (int64_t j = 0; j < e - p; ++j) {
            if (d[static_cast<size_t>(p + j)] >= umbral) {
                retardos.push_back(static_cast<double>(j) / tasa);
                break;
            }
        }
    }

    // Set before the early return, so a failed run still reports its count.
    r.detectados = static_cast<int32_t>(retardos.size());
    // Half the positions, rounded up: 7 or 8 need 4. Positions outside the recording count too.
    const size_t necesarios = (posiciones.size() + 1) / 2;
    if (retardos.empty() || retardos.size() < necesarios) return r;

    std::sort(retardos.begin(), retardos.end());
    const size_t medio = retardos.size() / 2;
    const double mediana = retardos[medio];
    // Deviations replace the delays in place, hence the median copied out first. Delays of 100,
    // 101 and 103 ms have median 101 and deviations 1, 0 and 2, so a spread of 1 ms.
    for (double& t : retardos) t = std::fabs(t - mediana);
    std::sort(retardos.begin(), retardos.end());
    r.retardo_s = mediana;
    r.dispersion_ms = retardos[medio] * 1000.0;
    r.fiable = r.dispersion_ms <= 5.0;
    return r;
}

}  // namespace vn
