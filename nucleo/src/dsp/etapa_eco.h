// The engine's echo stage: takes the (microphone, played output) pairs the
// worker drains from the take ring, delays the played output by the round
// trip, cancels its echo block by block and appends the cleaned microphone
// to the voice buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/cancelador_eco.h"

namespace vn {

// What the stage reads from the engine's atomics for one call; the worker
// loads them once per drained piece.
struct ControlEco {
    bool eco = false;         // cancellation switched on (vn_eco)
    double latencia = 0.0;    // round-trip latency in seconds, >= 0
    bool calibrando = false;  // a latency calibration is recording: bypass
};

class EtapaEco {
  public:
    // Configuring: `tasa` is the engine rate; makes the two-second
    // reference history (zeros). The canceller is made on first use.
    explicit EtapaEco(int32_t tasa);

    // Worker thread. `pares` holds `cuenta` interleaved (microphone,
    // reference) pairs in capture order. Appends the microphone to `voz`
    // (cancelled in blocks of 256 while control.eco and not calibrating,
    // as it is otherwise) and adds the number appended to `producidas`.
    // While cancelling it stores the canceller's estimate into
    // `atenuacion`; otherwise that value is left as it was. Switching
    // cancellation off flushes the pending block uncleaned, first.
    // Appending to `voz` may grow it; nothing else allocates after the
    // canceller exists.
    void etapa_eco(const float* pares, int64_t cuenta, int64_t& producidas, std::vector<float>& voz,
                   const ControlEco& control, std::atomic<float>& atenuacion);

    // Microphone samples held in the unfinished block (0..255).
    int32_t pendientes() const { return static_cast<int32_t>(bloque_micro_.size()); }
    // Reference delay in samples the canceller was last reset for.
    int64_t retardo() const { return retardo_eco_; }
    // The canceller, or null before the first cancelled piece.
    const CanceladorEco* cancelador() const { return cancelador_.get(); }

    // The delay in samples for a latency: round(tasa·latencia) − tasa/200,
    // clamped to [0, 2·tasa − 1].
    static int64_t retardo_para(int32_t tasa, double latencia);

  private:
    int32_t tasa_;
    std::unique_ptr<CanceladorEco> cancelador_;
    std::vector<float> historia_ref_;  // last 2 s of reference, a ring
    int64_t cuenta_eco_ = 0;           // absolute index of the next pair
    int64_t retardo_eco_ = 0;
    std::vector<float> bloque_micro_;  // pending, capacity 256
    std::vector<float> bloque_ref_;
    std::vector<float> bloque_limpio_;
};

}  // namespace vn
