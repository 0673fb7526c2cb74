// The export's key and tempo stage: Rubber Band in its offline mode over a
// whole buffer, for audio that is already in memory. The engine's stage
// streams through a real-time form with a start-up latency; here the library
// studies the whole input first and delivers output that needs no trimming,
// so output frame j belongs to input frame j × tempo, the same alignment the
// engine's stage gives after its output latency is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn {

class EstiradorDiferido {
  public:
    // `semitonos` is limited to -12..12 and `tempo` (input frames per output
    // frame) to 0.5..1.5, as in the engine; non-finite values count as 0 and
    // 1. `tasa` must lie in 8000..192000.
    EstiradorDiferido(int32_t tasa, float semitonos, float tempo);

    // Key unchanged and tempo 1: the stage passes audio through untouched.
    bool neutro() const { return semitonos_ == 0.0f && tempo_ == 1.0f; }
    float semitonos() const { return semitonos_; }
    float tempo() const { return tempo_; }

    // Renders `tramas` input frames of `canales` interleaved channels and
    // adds the first `salida_tramas` output frames to `salida`, which has
    // `salida_canales` interleaved channels (1 or 2); a mono input is added
    // to both channels of a stereo output. With `formantes` the spectral
    // envelope is kept (the voice's timbre survives the shift). Output the
    // library does not deliver stays as it was. Export thread; allocates.
    void estirar(const float* entrada, int canales, size_t tramas, bool formantes, float* salida,
                 int salida_canales, size_t salida_tramas) const;

  private:
    int32_t tasa_;
    float semitonos_;
    float tempo_;
};

}  // namespace vn
