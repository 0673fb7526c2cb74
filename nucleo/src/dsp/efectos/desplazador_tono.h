// Pitch shifter of the voice effects: Rubber Band in its real-time form,
// mono, with formant preservation, retuned every 128 samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace vn {

class DesplazadorTono {
  public:
    // Samples per block; the transposition changes only between blocks.
    static constexpr size_t kBloque = 128;

    // Configures the library instance for `tasa` Hz (8000..192000) starting
    // at `semitonos`, and feeds it the start-up silence it asks for. The
    // latency the library reports depends on the transposition, so the
    // starting value should be the one the signal begins with. Allocates;
    // not for the audio thread.
    DesplazadorTono(int32_t tasa, float semitonos);
    ~DesplazadorTono();
    DesplazadorTono(const DesplazadorTono&) = delete;
    DesplazadorTono& operator=(const DesplazadorTono&) = delete;

    // Output samples that precede the first one aligned with the input.
    size_t retardo() const { return retardo_; }

    // Shifts one block of `n` <= kBloque samples by `semitonos` and appends
    // the output that became available to `salida` (at most `capacidad`
    // samples; what does not fit stays queued for the next call). Returns
    // the number written. Allocates nothing; one thread at a time.
    size_t procesar(const float* entrada, size_t n, float semitonos, float* salida,
                    size_t capacidad);

  private:
    std::unique_ptr<RubberBand::RubberBandStretcher> estirador_;
    size_t retardo_ = 0;
    float semitonos_ = 0.0f;
};

// Shifts `senal` by `curva` (semitones per sample, as long as the signal):
// each 128-sample block at the curve's value in its middle. The result has
// the signal's length and is aligned with it. Export thread.
std::vector<float> desplazar_tono(const std::vector<float>& senal, int32_t tasa,
                                  const std::vector<float>& curva);

// The same with the curve already sampled: `por_bloque`[k] is the shift of
// block k, the curve's value at sample 64 + 128k (0 for blocks beyond it).
std::vector<float> desplazar_tono_por_bloques(const std::vector<float>& senal, int32_t tasa,
                                              const std::vector<float>& por_bloque);

// Index of the sample whose curve value shifts block `k`.
inline size_t muestra_de_bloque(size_t k) {
    return DesplazadorTono::kBloque / 2 + DesplazadorTono::kBloque * k;
}

}  // namespace vn
