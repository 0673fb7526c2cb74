// The values that the control thread, the device callback and the engine
// worker hand each other. Every field is an atomic with sequentially
// consistent operations; requests are taken by swapping them back to their
// idle value (0, false or -1). The comment on each group names who writes it.
#pragma once

#include <atomic>
#include <cstdint>

namespace vn {

struct Compartido {
    // --- control → device: transport and parameters ---
    std::atomic<bool> reproduciendo{false};  // also cleared by the device at the end
    std::atomic<int64_t> busqueda{-1};       // pending seek, source frames; -1 none
    std::atomic<float> tono{0.0f};           // semitones asked for (finite)
    std::atomic<float> tempo{1.0f};          // tempo factor asked for (finite)
    std::atomic<float> retorno{0.0f};        // monitoring level 0..2
    std::atomic<bool> formantes{true};
    std::atomic<double> latencia{0.0};  // round trip, seconds, >= 0 (also read by the worker)
    std::atomic<double> posicion{0.0};  // seconds; written by the device and by a seek
    // Counts of changes, each grown after the value it is for is stored: of
    // the stage (key, tempo, formant voice) and of the stems' gains. The
    // song made ahead is tagged with them, so the callback knows what was
    // made before a change.
    std::atomic<uint32_t> serie_etapa{0};
    std::atomic<uint32_t> serie_mezcla{0};

    // --- takes: control arms, device begins, worker sets up ---
    std::atomic<int32_t> armar_toma{0};
    std::atomic<int32_t> tomas{0};  // takes begun; grows after the values below
    std::atomic<int64_t> toma_reloj{0};
    std::atomic<double> toma_inicio_s{0.0};
    std::atomic<double> toma_tempo{1.0};          // as the stage plays it (clamped)
    std::atomic<double> toma_transposicion{0.0};  // as the stage plays it (clamped)

    // --- discontinuities, device → worker ---
    std::atomic<int32_t> cortes{0};  // count; grows after corte_reloj is stored
    std::atomic<int64_t> corte_reloj{0};
    // First discontinuity since the worker last looked (the worker swaps it
    // to -1). Unlike corte_reloj it is not overwritten by a later one, so
    // the running take ends at the first cut even when two fall in one cycle.
    std::atomic<int64_t> corte_primero{-1};
    // First discontinuity after the block that began the latest take; -1
    // none. Reset by that block, so the worker can end a take whose first
    // block and a cut fall in one cycle.
    std::atomic<int64_t> corte_toma{-1};

    std::atomic<bool> parar_toma{false};  // control → worker
    std::atomic<bool> desborde{false};    // device → worker: take ring refused frames
    // Take-ring frames that could not be written. The device writes zeros in
    // their place as soon as the ring has room again, so the worker's sample
    // count stays equal to the device frame count.
    std::atomic<int64_t> perdidas{0};
    std::atomic<int64_t> atascos{0};  // blocks whose stems were not ready

    // --- microphone path ---
    std::atomic<bool> micro_externo{false};
    std::atomic<bool> externo_cebado{false};
    std::atomic<bool> derivacion{false};
    std::atomic<int64_t> huecos{0};  // blocks in which the primed external input ran dry

    // --- the device's microphone shifts (devices that keep it in step) ---
    std::atomic<int64_t> realineos{0};   // shifts made
    std::atomic<int64_t> realineado{0};  // their sum, frames (> 0 dropped)

    // --- failures: each takes the next order, so the newest text wins ---
    std::atomic<uint64_t> orden_errores{0};

    // --- worker options and outputs ---
    std::atomic<bool> escucha{false};
    std::atomic<bool> eco{false};
    std::atomic<float> atenuacion{0.0f};  // dB, the echo canceller's last estimate
    std::atomic<bool> toma_activa{false};
};

}  // namespace vn
