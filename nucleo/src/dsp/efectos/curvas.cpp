#include "dsp/efectos/curvas.h"

#include <cmath>

namespace vn {

std::vector<float> curva_lineal(const std::vector<PuntoCurva>& puntos, size_t n) {
    std::vector<float> curva(n, 0.0f);
    if (puntos.empty() || n == 0) return curva;
    size_t k = 0;  // the last point at or before the sample, once there is one
    for (size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        while (k + 1 < puntos.size() && puntos[k + 1].posicion <= x) ++k;
        const PuntoCurva& a = puntos[k];
        if (x <= a.posicion || k + 1 == puntos.size()) {
            curva[i] = a.valor;
        } else {
            const PuntoCurva& b = puntos[k + 1];
            const double t = (x - a.posicion) / (b.posicion - a.posicion);
            curva[i] = static_cast<float>(a.valor + (b.valor - a.valor) * t);
        }
    }
    return curva;
}

std::vector<float> curva_escalonada(const std::vector<PuntoCurva>& puntos, size_t n,
                                    float sin_puntos) {
    std::vector<float> curva(n, puntos.empty() ? sin_puntos : puntos.front().valor);
    size_t k = 0;
    for (size_t i = 0; i < n && !puntos.empty(); ++i) {
        const double x = static_cast<double>(i);
        while (k + 1 < puntos.size() && puntos[k + 1].posicion <= x) ++k;
        if (puntos[k].posicion <= x) curva[i] = puntos[k].valor;
    }
    return curva;
}

void suavizar(std::vector<float>& curva, float a, float inicio) {
    float y = inicio;
    const float b = 1.0f - a;
    for (float& v : curva) {
        y = y * a + v * b;
        v = y;
    }
}

}  // namespace vn
