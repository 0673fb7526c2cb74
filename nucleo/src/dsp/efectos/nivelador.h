// The leveller: level normalisation of the voice, an optional compressor and
// a soft clip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vn {

// The compressor and soft clip as a streaming processor: its only state is
// the envelope, so `procesar` allocates nothing and may run block by block
// on any thread (one instance per thread).
class Nivelador {
  public:
    // `tasa` > 0 Hz; `umbral_db` the level target (compression starts 6 dB
    // above it); `proporcion` the ratio (compression only above 1);
    // `comprimir` switches the compressor, the soft clip always runs.
    Nivelador(int32_t tasa, float umbral_db, float proporcion, bool comprimir);

    // Compresses (when on) and soft-clips `n` samples in place.
    void procesar(float* x, size_t n);

  private:
    bool comprimir_;
    float umbral_;
    float exponente_;  // 1/proporcion - 1
    float ataque_;
    float liberacion_;
    float envolvente_ = 0.0f;
};

// Normalises the median 10 ms level of `voz` to `umbral_db` (gain limited to
// 0.1..20), then runs the compressor (when `nivelador` and `proporcion` > 1)
// and the soft clip above 0.9. A signal shorter than 10 ms, or with no
// window above -50 dBFS, is left untouched. Export thread.
void nivelar(std::vector<float>& voz, int32_t tasa, float umbral_db, float proporcion,
             bool nivelador);

}  // namespace vn
