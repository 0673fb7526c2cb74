// The microphone between a device's record side and the engine's periods,
// kept in step with the output.
//
// The engine hands every microphone sample to the worker with the index of
// the output frame it came with, and calibration measures the round trip in
// those indexes: the delay D from an output frame to the microphone sample
// that heard it. D only holds while no sample is lost or duplicated on
// either side. A device loses that when the output underruns (the server
// stalls the stream: every later frame is heard later), when the record
// side overflows (captured samples are thrown away) or when the record side
// queues up a backlog after a stall. The device measures D from its own
// timing information and, when it has moved, shifts the microphone back:
// the oldest excess is dropped when D grew, silence padded when it shrank.
//
// Here: the ring the record side fills (lock-free, one producer, one
// consumer), the counts that relate a captured sample to the engine frame
// it is handed out with, and the target D with the shift that restores it.
// The device sets the target once it has settled; it stays for the life of
// the stream.
//
// Threads: every method on the device's thread, which both fills the ring
// from the record side and runs the engine's periods (real time); the
// counters at the end are readable from any thread. Nothing allocates after
// construction.
#pragma once

#include <atomic>
#include <cstdint>

#include "comun/anillo_spsc.h"

namespace vn {

class MicroAlineado {
  public:
    // Configuring thread. `capacidad` in frames: the most the record side
    // may hold waiting; `tolerancia` the drift of D left alone, in frames.
    MicroAlineado(int32_t capacidad, int32_t tolerancia);

    // ---- record side ----
    // Appends `n` captured samples, or `n` of silence when `x` is null (a
    // hole the device reported). When the ring is full its oldest samples
    // make room (counted): the engine is that far behind, and the next
    // measurement sees D shrunk by as much.
    void recibir(const float* x, int32_t n);

    // ---- engine side ----
    // The engine's next `n` samples into `destino`: pending silence first,
    // then what waits; silence for what is missing. Returns the missing
    // count (a shortfall, which grows D).
    int32_t entregar(float* destino, int32_t n);
    // Silence handed out before the next waiting sample (headroom), frames.
    void rellenar(int64_t tramas);

    // The D (frames) to keep from now on.
    void fijar_objetivo(int64_t d);
    // A measurement of D made now: moves the microphone back to the target
    // when it departs from it by more than the tolerance. Returns the shift
    // applied (> 0 dropped, < 0 padded), 0 for none (also without a target).
    int64_t medir(int64_t d);

    // Counts in captured samples (recibidas) and in engine frames
    // (entregadas), and the offset between them: the engine frame a
    // captured sample with index x is handed out with is x + desfase().
    int64_t recibidas() const { return recibidas_; }
    int64_t entregadas() const { return entregadas_; }
    int64_t desfase() const;
    bool con_objetivo() const { return con_objetivo_; }
    int64_t objetivo() const { return objetivo_; }
    // The drift of D left alone, frames: the device's own tests of whether
    // two measurements agree use the same.
    int64_t tolerancia() const { return tolerancia_; }

    // Any thread: corrections made (each a drop or a pad), their sum in
    // frames (signed, drops positive), samples the ring had no room for.
    int64_t correcciones() const { return correcciones_.load(std::memory_order_relaxed); }
    int64_t corregidas() const { return corregidas_.load(std::memory_order_relaxed); }
    int64_t sin_sitio() const { return sin_sitio_.load(std::memory_order_relaxed); }

  private:
    void desplazar(int64_t tramas);  // > 0 drops, < 0 pads

    AnilloSpsc<float> anillo_;
    const int64_t tolerancia_;
    int64_t recibidas_ = 0;
    int64_t entregadas_ = 0;
    int64_t silencio_ = 0;  // silence to hand out before the next waiting sample
    int64_t descarte_ = 0;  // waiting samples still to be dropped as they come
    int64_t leidas_ = 0;    // samples taken from the ring (handed out or dropped)
    bool con_objetivo_ = false;
    int64_t objetivo_ = 0;
    std::atomic<int64_t> correcciones_{0};
    std::atomic<int64_t> corregidas_{0};
    std::atomic<int64_t> sin_sitio_{0};
};

}  // namespace vn
