// Reverberation: the Freeverb structure (per channel eight damped feedback
// combs in parallel, then four all-passes in series) turning the mono voice
// into a stereo room.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vn {

class Reverberador {
  public:
    // Allocates the delay lines, scaled from their 44.1 kHz tunings to `tasa`
    // (> 0). `sala` above 1 acts as 1 and a negative one gives the shortest
    // decay; `amortiguacion` above 1 acts as 1 and a negative one gives no
    // damping; `mezcla` above 1 acts as 1.
    Reverberador(int32_t tasa, float sala, float amortiguacion, float mezcla);

    // Adds the wet signal of `n` mono samples of `entrada` to `izq` and
    // `der`. Allocates nothing; any thread, one at a time.
    void procesar(const float* entrada, float* izq, float* der, size_t n);

    // Length of comb `i` (0..7) of channel `canal` (0 left, 1 right).
    size_t longitud_peine(int canal, int i) const { return canales_[canal].peines[i].linea.size(); }

  private:
    struct Peine {
        std::vector<float> linea;
        size_t indice = 0;
        float estado = 0.0f;
    };
    struct PasaTodo {
        std::vector<float> linea;
        size_t indice = 0;
    };
    struct Canal {
        std::array<Peine, 8> peines;
        std::array<PasaTodo, 4> pasatodos;
    };

    float procesar_canal(Canal& c, float entrada);

    std::array<Canal, 2> canales_;
    float amortiguacion_;
    float realimentacion_;
    float mojado_;
};

// The whole-signal form: nothing happens unless `mezcla` is above 0. The
// outputs must be at least as long as `voz`. Export thread.
void reverberar(const std::vector<float>& voz, int32_t tasa, float sala, float amortiguacion,
                float mezcla, std::vector<float>& izq, std::vector<float>& der);

}  // namespace vn
