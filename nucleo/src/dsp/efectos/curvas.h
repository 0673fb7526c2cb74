// Per-sample control curves of the pitch effects, built from values given
// at the pitch tracker's frames (one every 10 ms).
#pragma once

#include <cstddef>
#include <vector>

namespace vn {

struct PuntoCurva {
    double posicion;  // sample position (may be fractional)
    float valor;
};

// `n` samples linear between consecutive points, holding the first point's
// value before it and the last point's after it; zero without points.
// Points must be sorted by position.
std::vector<float> curva_lineal(const std::vector<PuntoCurva>& puntos, size_t n);

// `n` samples where each point's value holds from its position to the next
// point's; before the first point, the first value; `sin_puntos` everywhere
// when there is no point.
std::vector<float> curva_escalonada(const std::vector<PuntoCurva>& puntos, size_t n,
                                    float sin_puntos);

// One-pole smoothing in place, y = y·a + x·(1 − a), with y starting at
// `inicio`.
void suavizar(std::vector<float>& curva, float a, float inicio);

}  // namespace vn
