// Latency calibration of one engine: the request, the click schedule the
// device callback plays, the trigger the worker runs once the clicks are
// recorded, and the published result. Threads meet only through the
// atomics below; no lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "calibracion/analizar_clics.h"
#include "calibracion/clic.h"

namespace vn {

class Calibrador {
  public:
    // Configuring: makes the click for `tasa` and the analysis scratch.
    explicit Calibrador(int32_t tasa);

    const PlanClics& plan() const { return plan_; }
    const std::vector<float>& clic() const { return clic_; }

    // --- control thread ---------------------------------------------------
    // vn_calibrar_iniciar once the caller has checked the device is duplex:
    // state 0, then the request for the callback. Restarts a running run.
    void solicitar();
    // vn_calibrar_estado: the state (-2 never, 0 running, 1 reliable,
    // -1 failed); writes latency (s) and spread (ms) through non-null
    // pointers.
    int32_t estado(double* latencia, double* dispersion) const;

    // --- device thread (real time: no lock, no allocation) ---------------
    // Block step "calibration": takes a pending request; when there was
    // one, the clicks start at `reloj` (the block's first device frame):
    // `inicio_clics` (the callback's own field) and the published start
    // both become `reloj`. Returns true when a run started in this block,
    // so the caller can end a running take there (a discontinuity).
    bool tomar_solicitud(int64_t reloj, int64_t& inicio_clics);
    // Whether this block plays clicks instead of the song.
    static bool sonando(int64_t inicio_clics) { return inicio_clics >= 0; }
    // Writes the clicks of frames reloj..reloj+n−1 into `izquierda` and
    // `derecha` (already zeroed by the caller; other frames stay silent),
    // and ends the run (`inicio_clics` = -1) once the window is covered.
    void clics_bloque(int64_t reloj, int64_t& inicio_clics, float* izquierda, float* derecha,
                      int32_t n) const;

    // --- worker thread ----------------------------------------------------
    // Absolute index of the first sample a pending analysis needs, or -1.
    // While it is >= 0 the voice buffer must keep every sample from it on
    // (the worker's trim stops there) and the echo stage is bypassed.
    int64_t inicio() const { return calibracion_inicio_.load(); }
    // Any thread: a run is asked for or under way.
    bool pendiente() const {
        return calibracion_estado_.load() == 0 || pedir_calibracion_.load() != 0 ||
               calibracion_inicio_.load() >= 0;
    }
    // The trigger, each cycle: once `capturadas` covers the window from the
    // published start, analyses it from `voz` (whose first sample has the
    // absolute index `voz_base`) and publishes latency, spread and then the
    // state. A failed run (too few clicks, spread above 5 ms, or its start
    // already trimmed away) sets -1 and keeps the previous values.
    // Returns true when it finished a run.
    bool disparar(int64_t capturadas, int64_t voz_base, const std::vector<float>& voz);
    // On a device that keeps real time, each cycle: a run still going
    // `plazo` after it was asked for (its clicks never taken, or their
    // recording never complete: the device stopped calling back) fails,
    // state -1 with the previous values, rather than stay "running". A
    // result that comes in later all the same replaces the failure.
    void vencer(std::chrono::steady_clock::time_point ahora, std::chrono::nanoseconds plazo);

  private:
    void publicar(int32_t estado);  // worker: the state of a finished run

    int32_t tasa_;
    PlanClics plan_;
    std::vector<float> clic_;
    std::vector<int64_t> posiciones_;
    TrabajoClics trabajo_;

    std::atomic<int32_t> pedir_calibracion_{0};
    // When the latest run was asked for (steady clock, ns since its epoch).
    std::atomic<int64_t> pedida_ns_{0};
    std::atomic<int64_t> calibracion_inicio_{-1};
    std::atomic<int32_t> calibracion_estado_{-2};
    std::atomic<double> calibracion_latencia_{0.0};
    std::atomic<double> calibracion_dispersion_{0.0};
};

}  // namespace vn
