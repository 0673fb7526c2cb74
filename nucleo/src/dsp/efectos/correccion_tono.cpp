/*
 * Turns the tracked pitch and the reference notes into a transposition curve and has the block
 * pitch shifter apply it. Each tracker frame gives one curve point, zero when it is unvoiced,
 * outside a note or too far off. The curve is then interpolated and smoothed sample by sample, but
 * only the value at each block's middle is kept.
 */
#include "dsp/efectos/correccion_tono.h"

#include <cmath>

#include "dsp/efectos/curvas.h"
#include "dsp/efectos/desplazador_tono.h"
#include "dsp/efectos/notas_cantadas.h"
#include "dsp/efectos/seguir_tono.h"

namespace vn {

namespace {

// Errors larger than this are another note, not a wrong one.
constexpr float kErrorMax = 3.0f;

}  // namespace

std::vector<float> corregir_tono(const TomaVoz& toma, float fuerza, float suavizado_ms,
                                 const std::vector<NotaRef>& notas) {
    const NotasCantadas ref(notas);
    // Written as a negation so that a NaN strength also takes this exit.
    if (!(fuerza > 0.0f) || ref.vacias() || toma.muestras.empty()) return toma.muestras;

    std::vector<TramaTono> tramas = seguir_tono(toma.muestras, toma.tasa);

    std::vector<PuntoCurva> puntos;
    puntos.reserve(tramas.size());
    for (const TramaTono& t : tramas) {
        float desplazamiento = 0.0f;
        if (t.sonora) {
            const NotaRef* nota = ref.en(toma.inicio + toma.tempo * t.tiempo);
            if (nota) {
                const float objetivo = nota->midi + toma.transposicion;
                // With fuerza 0.5, a pitch 2 semitones sharp is shifted by -1; one 11 semitones
                // flat folds to +1 and is shifted by -0.5.
                const float e = plegar_octava(t.midi - objetivo);
                if (std::fabs(e) <= kErrorMax) desplazamiento = -e * fuerza;
            }
        }
        puntos.push_back({t.tiempo * toma.tasa, desplazamiento});
    }
    tramas = {};

    // Walk the smoothed curve and keep only the value each 128-sample block
    // is shifted by.
    const size_t n = toma.muestras.size();
    CurvaLineal curva(puntos);
    const bool suave = suavizado_ms > 0.0f;
    // The time constant in samples: 40 ms at 48000 Hz is 1920, after which a step is about 63%
    // complete.
    const float a =
        suave ? std::exp(-1.0f / (suavizado_ms * 0.001f * static_cast<float>(toma.tasa))) : 0.0f;
    const float primera = puntos.empty() ? 0.0f : puntos.front().valor;
    // Starting at the first point's value avoids a glide up from zero.
    Suavizado suavizado(a, primera);
    std::vector<float> por_bloque;
    por_bloque.reserve(n / DesplazadorTono::kBloque + 1);
    for (size_t i = 0, k = 0; i < n && muestra_de_bloque(k) < n; ++i) {
        // Both the curve and the smoother advance by one sample per call, so they must run for the
        // samples between block middles too.
        float v = curva.siguiente();
        if (suave) v = suavizado(v);
        if (i == muestra_de_bloque(k)) {
            por_bloque.push_back(v);
            ++k;
        }
    }
    return desplazar_tono_por_bloques(toma.muestras, toma.tasa, por_bloque);
}

}  // namespace vn
