/*
 * Limits the float fields of a copy of the record one by one, while nivelador and voces pass
 * through unchanged.
 */
#include "dsp/efectos/params_efectos.h"

#include <algorithm>
#include <cmath>

namespace vn {

namespace {

// A non-finite value becomes `defecto`; a finite one is clamped to lo..hi.
float acotado(float v, float defecto, float lo, float hi) {
    // Must come before the clamp, which would let NaN through. Infinity also takes the default
    // rather than the nearest limit: an infinite eco_ms gives 320, while 5000 gives 2000.
    if (!std::isfinite(v)) return defecto;
    return std::clamp(v, lo, hi);
}

}  // namespace

ParamsEfectos saneados(const ParamsEfectos& p) {
    // A default-constructed record supplies the fallbacks, so they follow the initialisers in the
    // struct.
    const ParamsEfectos d;
    ParamsEfectos s = p;
    s.correccion = acotado(p.correccion, d.correccion, 0.0f, 1.0f);
    s.suavizado_ms = acotado(p.suavizado_ms, d.suavizado_ms, 0.0f, kSuavizadoMsMax);
    s.umbral_db = acotado(p.umbral_db, d.umbral_db, -60.0f, 0.0f);
    s.proporcion = acotado(p.proporcion, d.proporcion, 1.0f, 100.0f);
    s.eco_mezcla = acotado(p.eco_mezcla, d.eco_mezcla, 0.0f, 1.0f);
    s.eco_ms = acotado(p.eco_ms, d.eco_ms, 0.0f, kEcoMsMax);
    s.eco_realimentacion = acotado(p.eco_realimentacion, d.eco_realimentacion, -1e3f, 1e3f);
    s.reverb_mezcla = acotado(p.reverb_mezcla, d.reverb_mezcla, 0.0f, 1.0f);
    s.sala = acotado(p.sala, d.sala, -1.0f, 1.0f);
    s.amortiguacion = acotado(p.amortiguacion, d.amortiguacion, -1.0f, 1.0f);
    s.armonia = acotado(p.armonia, d.armonia, 0.0f, 1e3f);
    return s;
}

}  // namespace vn
