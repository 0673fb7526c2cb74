// The song played ahead of the device: the three stems mixed and put through
// the key and tempo stage in chunks, each tagged with the song position of
// its first and last frame and the settings it was played at, into a ring
// that the device callback copies from.
//
// On a device that calls back in real time a thread of its own keeps the
// ring full (a few periods ahead), so the stage's cost, which comes in
// bursts of several milliseconds, does not fall on the callback. Should that
// thread fall behind all the same (a starved machine, a device catching up
// on late periods), the callback makes the missing chunk itself when the
// thread is not making one at that moment, rather than play silence. Where
// the callback is run by a test at no set pace there is no thread: the
// callback makes each chunk itself, just before it plays it, which is the
// same work in the same order as without the ring.
//
// What the ahead costs and what it does not:
//  - the reported position, a take's song time and the end of the song come
//    from the tags of the frames being played, so they are exact;
//  - a seek drops the chunks made before it (their generation is older);
//  - key, tempo, formant voice and stem gains are heard the ring's length
//    later than they are set (40 ms by default), and the discontinuity that
//    a change of the stage is for a take is marked when the changed chunk
//    plays;
//  - the microphone path (monitoring, the take ring, the echo reference)
//    does not go through the ring.
//
// Threads: the device thread calls pedir_busqueda, descartar_viejos, listas
// and leer; hacer is called by the thread of its own and by the device
// thread, and runs the chunk maker's work for one of them at a time (the
// other one does not wait for it); the control thread calls arrancar and
// detener. Nothing here allocates or locks once constructed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "comun/anillo_spsc.h"
#include "dsp/estirador.h"
#include "motor/compartido.h"
#include "pistas/almacen_pistas.h"
#include "pistas/ganancias_pistas.h"

namespace vn {

class Adelanto {
  public:
    static constexpr int32_t kTrozoMax = 1024;    // frames per chunk
    static constexpr int32_t kLecturaMax = 8192;  // frames per stem per feed step

    // What the callback read for one block.
    struct Lectura {
        bool lista = false;   // the block's frames were ready (else nothing was read)
        bool corte = false;   // a chunk begun in it follows a change of the stage
        bool tocado = false;  // it holds song audio (a song is loaded)
        // Song positions, in source frames, of the block's first frame and
        // of the frame after its last (below 0 while the stage's start delay
        // plays); the song's length when the chunk was made.
        int64_t inicio = 0;
        int64_t fin = 0;
        int64_t largo = 0;
        // Key and tempo of the block's first frame, as the stage plays them.
        float tono = 0.0f;
        float tempo = 1.0f;
    };

    // `trozos` is the ring's length in chunks (at least 2), the lead when a
    // thread of its own runs. Throws std::bad_alloc.
    Adelanto(int32_t tasa, Compartido& compartido, AlmacenPistas& almacen,
             GananciasPistas& ganancias, int32_t trozos = 4);
    // Stops the thread when it runs.
    ~Adelanto();
    Adelanto(const Adelanto&) = delete;
    Adelanto& operator=(const Adelanto&) = delete;

    // Control thread: starts the thread of its own, which makes chunks of
    // `trozo` frames (clamped to 1..kTrozoMax). False when it cannot start;
    // the device thread then makes the chunks.
    bool arrancar(int32_t trozo);
    // Control thread: stops and joins it; harmless when none runs.
    void detener();
    bool en_hilo() const { return en_hilo_.load(std::memory_order_acquire); }

    // ---- device thread ----
    // Sends the song to source frame `destino`; every chunk made before it
    // is dropped.
    void pedir_busqueda(int64_t destino);
    // Drops waiting chunks made before the latest seek.
    void descartar_viejos();
    // Frames ready to be played (of the current generation).
    int64_t listas() const;
    // Copies `n` frames (≤ kTrozoMax) into `izq`/`der` when that many are
    // ready; otherwise reads nothing and returns lista false.
    Lectura leer(int32_t n, float* izq, float* der);

    // Either thread: unless the other one is at it, takes the requests for
    // the stage and, when `n` > 0, makes one chunk of `n` frames
    // (1..kTrozoMax) if the ring has room and the stems are ready. True when
    // it made a chunk.
    bool hacer(int32_t n);
    // hacer, on the device thread. While a thread of its own runs, only a
    // stream already playing is served (the first chunk after a seek is the
    // thread's), waiting briefly for the chunk that thread may be making.
    bool hacer_en_retorno(int32_t n);
    // Chunks the device thread had to make itself while a thread of its own
    // runs.
    int64_t hechos_en_retorno() const { return en_retorno_.load(std::memory_order_relaxed); }

  private:
    struct Trozo {
        uint32_t generacion;
        int32_t tramas;
        int64_t posicion;      // song position of the first frame
        int64_t posicion_fin;  // of the frame after the last
        int64_t largo;         // song length when it was made
        float tono, tempo;
        bool corte, tocado;
        float izq[kTrozoMax];
        float der[kTrozoMax];
    };

    // Song position at frame `desplazamiento` of a chunk (linear between its
    // two tags).
    static int64_t posicion_en(const Trozo& t, int32_t desplazamiento);
    // The chunk maker's work, run by whoever holds `ocupado_`: the requests
    // (a seek from the callback; the formant switch, key and tempo from the
    // control thread), then one chunk.
    void atender();
    bool producir(int32_t n);
    // hacer's work when `ocupado_` can be had (false when the other thread
    // holds it); `hecho` tells whether a chunk was made.
    bool intentar(int32_t n, bool& hecho);
    void alimentar(float* izq, float* der, float* voz_izq, float* voz_der, int32_t m);
    void bucle(int32_t trozo);

    const int32_t tasa_;
    Compartido& c_;
    AlmacenPistas& almacen_;
    GananciasPistas& ganancias_;
    AnilloSpsc<Trozo> anillo_;

    // Seek hand-over, device thread → chunk maker: the target is stored
    // before the generation grows. Should the maker read a target that a
    // newer seek has already replaced, it tags its chunks with the older
    // generation, which the callback drops, and seeks again when it sees the
    // newer one.
    std::atomic<int64_t> destino_{0};
    std::atomic<uint32_t> generacion_pedida_{0};

    // ---- device thread ----
    int32_t leido_ = 0;      // frames of the oldest waiting chunk already played
    bool en_curso_ = false;  // a chunk has been played since the latest seek

    // ---- chunk maker: whoever holds ocupado_ ----
    std::atomic<bool> ocupado_{false};
    std::atomic<int64_t> en_retorno_{0};
    Estirador estirador_;
    uint32_t generacion_ = 0;
    int64_t pos_fuente_ = 0;  // source frames consumed by the stage
    float tono_aplicado_ = 0.0f, tempo_aplicado_ = 1.0f;
    bool corte_pendiente_ = false;
    std::array<std::vector<int16_t>, 3> buf_pista_;  // 2 × kLecturaMax each

    std::atomic<bool> en_hilo_{false};
    std::atomic<bool> parar_{false};
    std::thread hilo_;
};

}  // namespace vn
