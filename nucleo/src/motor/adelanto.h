// The song played ahead of the device: the three stems mixed and put through
// the key and tempo stage in chunks, each tagged with the song position of
// its first and last frame and the settings it was played at, into a ring
// that the device callback copies from.
//
// On a device that calls back in real time a thread of its own keeps the
// ring full (a few periods ahead), so the stage's cost, which comes in
// bursts of several milliseconds, does not fall on the callback. The thread
// runs in real time where the system grants it and sleeps on a semaphore
// between chunks: the callback posts it each time it has played a chunk or
// asked for the song to move. Should it fall behind all the same (a device
// catching up on late periods), the callback makes the missing chunk itself
// when the thread is not making one at that moment, or else waits (blocked,
// not spinning) for the one the thread is making. Where the callback is run
// by a test at no set pace there is no thread: the callback makes each
// chunk itself, just before it plays it, which is the same work in the same
// order as without the ring.
//
// What the ahead costs and what it does not:
//  - the reported position, a take's song time and the end of the song come
//    from the tags of the frames being played, so they are exact;
//  - a seek drops the chunks made before it (their generation is older);
//  - a change of key, tempo or formant voice drops them too, as a seek to
//    the frame about to be played would: the song is made again from there
//    at the new settings (the stage primes again, as after a seek, on the
//    thread of its own, which the callback waits for) and is heard in the
//    next block; the discontinuity the change is for a take is marked at
//    the first frame made at the new settings, and a take armed after the
//    change begins there, never on a chunk made before it;
//  - a change of a stem's gain drops them likewise while the stage is
//    bypassed (the mix is made again from the same frame, seamlessly, its
//    ramp starting at the gain that was heard); while the stage stretches,
//    the new gain goes into the stage's input at once, and is heard after
//    the stage's own delay, since making the stage's stream again for every
//    step of a slider would break the song up;
//  - the microphone path (monitoring, the take ring, the echo reference)
//    does not go through the ring.
// A change is made again from the frame about to be played only when the
// stem store still holds it: the store keeps every frame from the one being
// played on (its read position follows the callback, not the chunk maker).
//
// Threads: the device thread calls pedir_busqueda, vigilar_cambios, listas,
// leer and hacer_en_retorno; hacer is called by the thread of its own and by
// the device thread, and runs the chunk maker's work for one of them at a
// time (the other one does not wait for it, or waits on a semaphore); the
// control thread calls arrancar and detener. Nothing here allocates or locks
// once constructed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "comun/anillo_spsc.h"
#include "comun/semaforo.h"
#include "dsp/estirador.h"
#include "motor/compartido.h"
#include "pistas/almacen_pistas.h"
#include "pistas/ganancias_pistas.h"

namespace vn {

class Adelanto {
  public:
    static constexpr int32_t kTrozoMax = 1024;    // frames per chunk
    static constexpr int32_t kLecturaMax = 8192;  // frames per stem per feed step
    static constexpr int kPistas = GananciasPistas::kPistas;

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
    // `trozo` frames (clamped to 1..kTrozoMax) and asks for real time. False
    // when it cannot start; the device thread then makes the chunks.
    bool arrancar(int32_t trozo);
    // Control thread: stops and joins it; harmless when none runs.
    void detener();
    bool en_hilo() const { return en_hilo_.load(std::memory_order_acquire); }

    // ---- device thread ----
    // Sends the song to source frame `destino`; every chunk made before it
    // is dropped.
    void pedir_busqueda(int64_t destino);
    // At a block's start, before its frames are read (and again once a
    // chunk it waited for came): waiting chunks made before the latest
    // change of key, tempo or formant voice (or, with the stage bypassed,
    // of a stem's gain) are dropped and the song is made again from the
    // frame about to be played (see the top of this file).
    void vigilar_cambios();
    // Whether the block just read was made at the stage settings the
    // control thread had asked for by `serie` (Compartido::serie_etapa read
    // by the callback at the block's start): a take armed after a change
    // begins only then.
    bool al_dia(uint32_t serie) const { return static_cast<int32_t>(serie_leida_ - serie) >= 0; }
    // Drops waiting chunks made before the latest seek or change.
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
    // thread's), waiting, blocked, for the chunk that thread may be making.
    bool hacer_en_retorno(int32_t n);
    // Chunks the device thread had to make itself while a thread of its own
    // runs.
    int64_t hechos_en_retorno() const { return en_retorno_.load(std::memory_order_relaxed); }
    // Requests to make the song again from the frame being played (changes
    // taken), for tests and benchmarks.
    int64_t rebobinados() const { return rebobinados_.load(std::memory_order_relaxed); }

  private:
    struct Trozo {
        uint32_t generacion;
        int32_t tramas;
        int64_t posicion;      // song position of the first frame
        int64_t posicion_fin;  // of the frame after the last
        int64_t largo;         // song length when it was made
        float tono, tempo;
        bool formantes;
        bool corte, tocado;
        bool directo;  // made with the stage bypassed
        // The settings' change counts (Compartido) the chunk was made after.
        uint32_t serie_etapa, serie_mezcla;
        // Stem gains at the chunk's first frame and at the frame after its
        // last (the mix ramps linearly between them).
        std::array<float, kPistas> ganancia_ini, ganancia_fin;
        float izq[kTrozoMax];
        float der[kTrozoMax];
    };

    // Song position at frame `desplazamiento` of a chunk (linear between its
    // two tags).
    static int64_t posicion_en(const Trozo& t, int32_t desplazamiento);
    // Device thread: a new generation; `rebobinar` keeps the stem store
    // where it is (the frames are still there) and `ganancias` start the
    // mix's ramp.
    void pedir(int64_t destino, bool rebobinar, const std::array<float, kPistas>& ganancias);
    // The chunk maker's work, run by whoever holds `ocupado_`: the requests
    // (a seek or a rewind from the callback; the formant switch, key and
    // tempo from the control thread), then one chunk.
    void atender();
    bool producir(int32_t n);
    void publicar_lectura();
    // hacer's work when `ocupado_` can be had (false when the other thread
    // holds it); `hecho` tells whether a chunk was made, `sin_pistas`
    // (when given) whether the stems were behind.
    bool intentar(int32_t n, bool& hecho, bool* sin_pistas = nullptr);
    void alimentar(float* izq, float* der, float* voz_izq, float* voz_der, int32_t m);
    void bucle(int32_t trozo);

    const int32_t tasa_;
    Compartido& c_;
    AlmacenPistas& almacen_;
    GananciasPistas& ganancias_;
    AnilloSpsc<Trozo> anillo_;

    // Request hand-over, device thread → chunk maker: the target (frame × 2,
    // plus 1 for a rewind) and the gains to start from are stored before the
    // generation grows. Should the maker read a request that a newer one has
    // already replaced, it tags its chunks with the older generation, which
    // the callback drops, and serves the request again when it sees the
    // newer generation. A rewind is asked for only once the previous request
    // has been served (`generacion_atendida_`), so it never stands in for a
    // seek of the store that has not been made.
    std::atomic<int64_t> peticion_{0};
    std::array<std::atomic<float>, kPistas> ganancias_peticion_{};
    std::atomic<uint32_t> generacion_pedida_{0};
    std::atomic<uint32_t> generacion_atendida_{0};
    // Device thread → chunk maker: the song frame about to be played; the
    // stem store is told to keep every frame from it on.
    std::atomic<int64_t> pos_sonada_{0};

    // ---- device thread ----
    int32_t leido_ = 0;      // frames of the oldest waiting chunk already played
    bool en_curso_ = false;  // a chunk has been played since the latest seek
    // The stage's settings changed and nothing made after it was played yet.
    bool espera_etapa_ = false;
    int64_t siguiente_ = 0;                             // song frame of the next frame to play
    std::array<float, kPistas> ganancias_siguiente_{};  // gains at that frame
    int64_t ultimo_destino_ = 0;                        // of the latest request
    bool ultimo_rebobinar_ = false;
    // The stage settings of the last chunk played, and its change count.
    bool con_sonado_ = false;
    float tono_sonado_ = 0.0f, tempo_sonado_ = 1.0f;
    bool formantes_sonados_ = false;
    uint32_t serie_leida_ = 0;

    // ---- chunk maker: whoever holds ocupado_ ----
    std::atomic<bool> ocupado_{false};
    std::atomic<int64_t> en_retorno_{0};
    std::atomic<int64_t> rebobinados_{0};
    Estirador estirador_;
    uint32_t generacion_ = 0;
    int64_t pos_fuente_ = 0;  // source frames consumed by the stage
    float tono_aplicado_ = 0.0f, tempo_aplicado_ = 1.0f;
    bool corte_pendiente_ = false;
    uint32_t serie_etapa_ = 0, serie_mezcla_ = 0;    // the change counts taken
    bool sin_pistas_ = false;                        // the last attempt found the stems behind
    std::array<std::vector<int16_t>, 3> buf_pista_;  // 2 × kLecturaMax each

    // The thread of its own sleeps on `sitio_` (posted when a chunk was
    // played or the song asked to move, and by detener); the callback waits
    // on `hecho_` for the chunk that thread is making.
    Semaforo sitio_;
    Semaforo hecho_;
    std::atomic<bool> en_hilo_{false};
    std::atomic<bool> parar_{false};
    std::thread hilo_;
};

}  // namespace vn
