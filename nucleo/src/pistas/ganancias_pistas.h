// The stem mixer: three 16-bit stereo stems into float output, one gain per
// stem, ramped linearly over each block so a gain change never clicks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vn {

class GananciasPistas {
  public:
    static constexpr int kPistas = 3;

    // Gains start at 1, 0, 0 (accompaniment only).
    GananciasPistas() { reiniciar(); }

    // Control thread, before the mixer runs (not concurrent with mezclar).
    void reiniciar();

    // Any thread. Stores `ganancia` clamped to 0..2 for stem 0..2; other stems
    // are ignored. Takes effect, ramped, from the next mixed block.
    void fijar(int pista, float ganancia);

    // Any thread: the gain asked for.
    float ganancia(int pista) const;

    // Mixing thread (the chunk maker in the engine). `fuentes[s]` is null or
    // `tramas` frames of interleaved 16-bit stereo for stem s. Writes `tramas`
    // frames into `izq`/`der` (zeroed first); stem 1 goes to `voz_izq`/`voz_der`
    // when both are given (zeroed first), else into the main pair. Frame j of
    // a block gets gain b + (c - b) * j / tramas, from the previous gain b to
    // the asked gain c. Allocates nothing, takes no lock.
    void mezclar(const int16_t* const fuentes[kPistas], int32_t tramas, float* izq, float* der,
                 float* voz_izq, float* voz_der);

    // Mixing thread: the gains the last mixed block ended at, and setting
    // them, for a mix made again from an earlier frame (so that its ramp
    // starts where what was heard stood).
    std::array<float, kPistas> previas() const { return previa_; }
    void fijar_previas(const std::array<float, kPistas>& g) { previa_ = g; }

  private:
    std::array<std::atomic<float>, kPistas> actual_;
    std::array<float, kPistas> previa_{};  // mixing thread only
};

}  // namespace vn
