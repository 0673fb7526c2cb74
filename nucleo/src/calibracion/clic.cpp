#include "calibracion/clic.h"

#include <cmath>

namespace vn {

PlanClics PlanClics::para(int32_t tasa) {
    const double r = tasa;
    PlanClics p;
    p.largo = static_cast<int64_t>(0.004 * r);
    p.primero = static_cast<int64_t>(0.25 * r);
    p.separacion = static_cast<int64_t>(0.5 * r);
    p.busqueda = static_cast<int64_t>(0.6 * r);
    p.ventana = p.busqueda + p.primero + kCantidad * p.separacion;
    p.ruido = tasa / 10;
    return p;
}

std::vector<float> generar_clic(int32_t tasa) {
    const int64_t n = static_cast<int64_t>(0.004 * tasa);
    std::vector<float> clic(static_cast<size_t>(n > 0 ? n : 0), 0.0f);
    const double pi = std::acos(-1.0);
    for (int64_t i = 0; i < n; ++i) {
        // A one-sample click has no window to speak of: n − 1 = 0 would
        // divide by zero, and the Hann window's single end point is 0.
        const double ventana =
            n > 1 ? 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / (n - 1)) : 0.0;
        clic[static_cast<size_t>(i)] = static_cast<float>(
            ventana * 0.8 * std::sin(2.0 * pi * 2000.0 * static_cast<double>(i) / tasa));
    }
    return clic;
}

}  // namespace vn
