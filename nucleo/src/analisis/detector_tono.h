// Pitch tracker: any input rate is low-passed and resampled to 16 kHz, then a
// YIN period search runs on 832-sample windows every 160 samples (10 ms).
// Each frame stands alone: no smoothing and no state across frames beyond
// the buffered signal, so the frames do not depend on how the input is split
// into blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analisis/trama_tono.h"

namespace vn {

class DetectorTono {
  public:
    // Analysis rate, hop and window, in 16 kHz samples.
    static constexpr int32_t tasa_analisis = 16000;
    static constexpr int32_t salto = 160;
    static constexpr int32_t analizadas = 512;
    static constexpr int32_t retardo_max = 320;
    static constexpr int32_t ventana = analizadas + retardo_max;  // 832
    // The level gate every owner passes.
    static constexpr float umbral_defecto = 0.003f;

    // `tasa`: input rate in Hz; a rate of 0 or below yields no frames at all
    // (the input is dropped) rather than an endless loop. Builds the filter;
    // allocates. Any thread (configuration).
    explicit DetectorTono(int32_t tasa, float umbral_nivel = umbral_defecto);

    // Takes n mono samples and appends to `salida` every frame they complete
    // (zero or more). Non-finite samples count as 0 and samples are clamped to
    // +-1e6, so garbage input cannot poison the sums. Runs on its owner's
    // thread (the engine's worker, an offline scorer, an export); allocates
    // only while its buffers grow to their steady size and for `salida`.
    void analizar(const float* muestras, size_t n, std::vector<TramaTono>& salida);

    // Back to the state of a new tracker: buffers emptied, counters 0; frame
    // times start again at 0. Keeps the filter and the buffers' capacity.
    void reiniciar();

    int32_t tasa() const { return tasa_; }
    float umbral_nivel() const { return umbral_nivel_; }

    // Analyses one window of `ventana` samples at 16 kHz into `trama`
    // (everything but `tiempo`). Exposed for tests and benchmarks.
    static void analizar_ventana(const float* x, float umbral_nivel, TramaTono& trama);

  private:
    void diezmar(const float* muestras, size_t n);
    void enmarcar(std::vector<TramaTono>& salida);

    int32_t tasa_;
    std::vector<float> filtro_;   // 63 low-pass taps; empty at 16000 Hz
    std::vector<float> entrada_;  // input samples still needed by the filter
    int64_t base_ = 0;            // absolute input index of entrada_[0]
    int64_t producidas_ = 0;      // 16 kHz samples produced so far
    float umbral_nivel_;
    std::vector<float> diezmada_;  // 16 kHz samples not yet consumed by framing
    int64_t descartadas_ = 0;      // 16 kHz samples dropped from diezmada_'s front
    int64_t emitidas_ = 0;         // frames emitted so far
};

}  // namespace vn
