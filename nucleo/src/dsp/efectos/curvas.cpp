/*
 * Evaluates the curves strictly forwards: each call takes the next sample index and moves a cursor
 * that never goes back, which is why the points must be ascending.
 */
#include "dsp/efectos/curvas.h"

namespace vn {

float CurvaLineal::siguiente() {
    const double x = static_cast<double>(i_++);
    if (puntos_.empty()) return 0.0f;
    while (k_ + 1 < puntos_.size() && puntos_[k_ + 1].posicion <= x) ++k_;
    const PuntoCurva& a = puntos_[k_];
    if (x <= a.posicion || k_ + 1 == puntos_.size()) return a.valor;
    const PuntoCurva& b = puntos_[k_ + 1];
    // Here x lies strictly between the two positions, so the divisor is positive.
    const double t = (x - a.posicion) / (b.posicion - a.posicion);
    return static_cast<float>(a.valor + (b.valor - a.valor) * t);
}

float CurvaEscalonada::siguiente() {
    const double x = static_cast<double>(i_++);
    if (puntos_.empty()) return sin_puntos_;
    while (k_ + 1 < puntos_.size() && puntos_[k_ + 1].posicion <= x) ++k_;
    return puntos_[k_].posicion <= x ? puntos_[k_].valor : puntos_.front().valor;
}

}  // namespace vn
