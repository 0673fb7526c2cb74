// The stem store: up to three stems (0 accompaniment, 1 lead vocal, 2 backing
// vocals), each decoded ahead of playback by the store's own decoder thread
// into a ring of 16-bit stereo frames that the audio thread copies from
// without ever waiting.
//
// Threads:
//  - control thread: cargar, cerrar;
//  - consumer (the engine's maker of the song's chunks: its own thread, or
//    the audio callback): buscar, disponibles, leer, lista, duracion,
//    fijar_pos_lectura;
//  - the decoder thread, started by the constructor and joined by the
//    destructor.
// `cerrojo_` guards the decoders, the catch-up flags and the decoding itself;
// the consumer never takes it. Frames are handed over through the atomic
// write position (release after the frames are in the ring, acquire before
// the consumer reads them), the read position that bounds how far the
// decoder may write, and two seek counters.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comun/semaforo.h"

namespace vn {

class Decodificador;

class AlmacenPistas {
  public:
    static constexpr int kPistas = 3;
    // Frames decoded per stem in each step of the decoder thread.
    static constexpr int64_t kBloque = 4096;

    // Control thread. Rings of trunc(tasa × segundos) frames per stem, zeroed.
    // Starts the decoder thread; throws std::system_error when it cannot.
    AlmacenPistas(int32_t tasa, double segundos);
    // Control thread: stops and joins the decoder thread.
    ~AlmacenPistas();
    AlmacenPistas(const AlmacenPistas&) = delete;
    AlmacenPistas& operator=(const AlmacenPistas&) = delete;

    int32_t tasa() const { return tasa_; }
    int64_t capacidad() const { return capacidad_; }

    // Control thread. Loads stem `pista` (0..2) from `ruta` (UTF-8). False for
    // another stem (error untouched), or with `error` set to
    // "no se puede leer la pista: " + ruta / "no se conoce la duración de la
    // pista: " + ruta; a failed load leaves the slot as it was. The file is
    // opened and measured outside the lock; only the swap holds it.
    bool cargar(int pista, const std::string& ruta, std::string& error);

    // Control thread. Empties stem 0..2; other values do nothing.
    void cerrar(int pista);

    // Consumer thread. Sends every stem to frame `trama` (≥ 0) and makes the
    // read position `trama`; until the decoder thread has served the request
    // disponibles() reports 0.
    void buscar(int64_t trama);

    // Consumer thread. Frames ready from `posicion` on (0 while a seek is
    // pending).
    int64_t disponibles(int64_t posicion) const;

    // Consumer thread. Copies `tramas` frames of stem `pista` from absolute
    // frame `posicion` into `destino` (16-bit interleaved stereo). The caller
    // guarantees tramas ≤ disponibles(posicion) and checks lista(pista)
    // first; should the stem be replaced between that check and this call,
    // `destino` gets silence and the result is false.
    bool leer(int pista, int64_t posicion, int64_t tramas, int16_t* destino) const;

    // Any thread. The stem's ring holds valid audio from the read position to
    // the write position.
    bool lista(int pista) const;

    // Any thread. Length in frames of the longest loaded stem; 0 when none.
    int64_t duracion() const { return duracion_.load(std::memory_order_acquire); }

    // Consumer thread: publishes how far it has read, which frees ring space
    // (real time: no lock; the decoder thread is woken once a block's worth
    // of room has been freed).
    void fijar_pos_lectura(int64_t posicion) {
        pos_lectura_.store(posicion, std::memory_order_release);
        if (posicion - avisada_ >= kBloque || posicion < avisada_) {
            avisada_ = posicion;
            despertar_.liberar();
        }
    }
    int64_t pos_lectura() const { return pos_lectura_.load(std::memory_order_acquire); }

  private:
    struct Ranura {
        std::unique_ptr<Decodificador> decodificador;
        int64_t tramas = 0;      // the file's length at tasa_
        bool pendiente = false;  // loaded, its ring must be caught up
    };

    void bucle();  // decoder thread
    // One pass of the decoder thread; false when the rings were full and the
    // pass changed nothing (the thread then sleeps).
    bool pasada();
    // Decodes `tramas` frames (≤ kBloque) of stem `pista` into its ring at
    // absolute frame `desde`; what the decoder does not supply is silence.
    // Decoder thread, under the lock.
    void decodificar(int pista, int64_t desde, int64_t tramas);
    void recalcular_duracion();                    // under the lock
    std::unique_lock<std::mutex> tomar_cerrojo();  // control thread

    const int32_t tasa_;
    const int64_t capacidad_;

    std::mutex cerrojo_;
    std::array<Ranura, kPistas> ranuras_;                // guarded by cerrojo_
    std::array<std::vector<int16_t>, kPistas> anillos_;  // 2 × capacidad_ values each
    std::vector<float> bloque_;  // decoder thread: kBloque stereo float frames

    std::array<std::atomic<bool>, kPistas> lista_{};
    // Calls of leer() in progress per stem. A reload clears lista_ and the
    // catch-up then waits for this to reach 0 before it rewrites the ring,
    // so it never overwrites frames the consumer is copying at that moment.
    mutable std::array<std::atomic<int32_t>, kPistas> leyendo_{};
    std::atomic<int64_t> duracion_{0};
    std::atomic<int64_t> pos_lectura_{0};
    std::atomic<int64_t> pos_escritura_{0};
    // Written by the consumer before it counts a seek request and read by the
    // decoder thread without the lock, hence atomic.
    std::atomic<int64_t> destino_busqueda_{0};
    std::atomic<int32_t> busquedas_pedidas_{0};
    std::atomic<int32_t> busquedas_atendidas_{0};
    int32_t busquedas_vistas_ = 0;  // decoder thread only
    // Control-thread calls waiting for the lock. std::mutex is not fair: a
    // decoder thread that relocks at once after each pass could keep cargar
    // waiting for as long as the rings have room, so it steps aside.
    std::atomic<int32_t> esperando_cerrojo_{0};
    std::atomic<bool> parar_{false};
    // The decoder thread sleeps on it while the rings are full: the
    // consumer posts it as room is freed (avisada_, its own, is the read
    // position it last posted at), seeks, loads and closes post it too.
    Semaforo despertar_;
    int64_t avisada_ = 0;
    std::thread hilo_;
};

}  // namespace vn
