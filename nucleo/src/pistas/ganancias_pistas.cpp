#include "pistas/ganancias_pistas.h"

#include <algorithm>
#include <cmath>

namespace vn {

void GananciasPistas::reiniciar() {
    constexpr std::array<float, kPistas> defecto{1.0f, 0.0f, 0.0f};
    for (int s = 0; s < kPistas; ++s) {
        actual_[s].store(defecto[s]);
        previa_[s] = defecto[s];
    }
}

void GananciasPistas::fijar(int pista, float ganancia) {
    if (pista < 0 || pista >= kPistas) return;
    // NaN would poison every later block; it counts as silence.
    if (std::isnan(ganancia)) ganancia = 0.0f;
    actual_[pista].exchange(std::clamp(ganancia, 0.0f, 2.0f));
}

float GananciasPistas::ganancia(int pista) const {
    if (pista < 0 || pista >= kPistas) return 0.0f;
    return actual_[pista].load();
}

namespace {

// Adds `tramas` frames of 16-bit stereo, ramped from gain b to c, into a pair.
// The loop body has no dependence between frames, so the compiler runs it
// several frames at a time; each frame still gets exactly the per-frame gain.
void sumar_rampa(const int16_t* __restrict origen, int32_t tramas, float b, float c,
                 float* __restrict izq, float* __restrict der) {
    const float paso = (c - b) / static_cast<float>(tramas);
    constexpr float escala = 1.0f / 32768.0f;
    for (int32_t j = 0; j < tramas; ++j) {
        const float g = (b + paso * static_cast<float>(j)) * escala;
        izq[j] += static_cast<float>(origen[2 * j]) * g;
        der[j] += static_cast<float>(origen[2 * j + 1]) * g;
    }
}

}  // namespace

void GananciasPistas::mezclar(const int16_t* const fuentes[kPistas], int32_t tramas, float* izq,
                              float* der, float* voz_izq, float* voz_der) {
    if (tramas <= 0) {
        for (int s = 0; s < kPistas; ++s) previa_[s] = actual_[s].load();
        return;
    }
    const bool voz = voz_izq != nullptr && voz_der != nullptr;
    std::fill(izq, izq + tramas, 0.0f);
    std::fill(der, der + tramas, 0.0f);
    if (voz) {
        std::fill(voz_izq, voz_izq + tramas, 0.0f);
        std::fill(voz_der, voz_der + tramas, 0.0f);
    }
    for (int s = 0; s < kPistas; ++s) {
        const float b = previa_[s];
        const float c = actual_[s].load();
        previa_[s] = c;
        if (fuentes[s] == nullptr || (c == 0.0f && b == 0.0f)) continue;
        if (s == 1 && voz) {
            sumar_rampa(fuentes[s], tramas, b, c, voz_izq, voz_der);
        } else {
            sumar_rampa(fuentes[s], tramas, b, c, izq, der);
        }
    }
}

}  // namespace vn
