// The engine worker: one cycle every 4 ms (every 40 ms while no take,
// listening or calibration needs it: the machine stays quiet when nothing
// is sung) drains the take ring that the device callback fills (microphone, mono copy of the
// output), passes the microphone through the echo stage into the voice buffer, finishes a latency
// calibration and, while a take runs, records, tracks and scores the microphone and queues its
// frames; without a take it can queue unscored frames for a live display. It also sets takes up and
// closes them.
//
// Threads: ciclo() and everything it calls run on the worker thread; the
// methods marked "control thread" run on the caller of the exported
// functions. Two locks: the reference lock (reference, difficulty, WAV path,
// scorer, take timing while frames are scored) and the frame-queue lock;
// when both are held the reference lock is taken first.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analisis/detector_tono.h"
#include "analisis/puntuador.h"
#include "archivos/grabador_toma.h"
#include "calibracion/calibrador.h"
#include "comun/anillo_spsc.h"
#include "comun/semaforo.h"
#include "dsp/etapa_eco.h"
#include "motor/compartido.h"
#include "toma/cola_tramas.h"

namespace vn {

class Trabajador {
  public:
    // Control thread. Sizes the voice buffer and the frame queue.
    Trabajador(int32_t tasa, Compartido& compartido, Calibrador& calibrador);
    // Control thread, after detener(): finishes an open recording (its
    // header is completed; a running take gets no sidecar).
    ~Trabajador();
    Trabajador(const Trabajador&) = delete;
    Trabajador& operator=(const Trabajador&) = delete;

    // Control thread: the device keeps real time, so a calibration still
    // going `plazo` after it was asked for has failed (zero: never).
    void con_plazo_calibracion(std::chrono::nanoseconds plazo) {
        plazo_calibracion_ns_.store(plazo.count());
    }
    // Control thread: starts the worker thread on `anillo` (the take ring).
    void arrancar(AnilloSpsc<float>* anillo);
    // Control thread: asks the thread to end and joins it (within a cycle).
    void detener();

    // ---- control thread ----
    void referencia(std::vector<NotaRef> notas, std::vector<FraseRef> frases);
    // `dificultad` already mapped to 0..2; empty `ruta` records nothing.
    void toma_iniciar(int32_t dificultad, const std::string& ruta);
    void toma_parar();
    bool toma_activa() const { return c_.toma_activa.load(); }
    void escucha(bool activo) {
        c_.escucha.store(activo);
        if (activo) despertar();
    }
    // Control thread: a take, listening or a calibration is about to need
    // the worker's short cycle (it rests longer while nothing does).
    void despertar() { despertar_.liberar(); }
    int32_t leer_tramas(TramaCola* destino, int32_t capacidad) {
        return cola_.leer(destino, capacidad);
    }
    // The running or last take's result; false before the first set-up.
    bool resultado(ResultadoToma& r);
    // Moves a failure the worker met (a take's file could not be written)
    // into `error` when it is newer than `orden`, the order of the failure
    // `error` holds (Compartido::orden_errores), and updates `orden`; leaves
    // both untouched otherwise.
    void tomar_error(std::string& error, uint64_t& orden);

    // Worker thread: one cycle (public so tests can drive it without the thread).
    void ciclo();

    // Worker thread's counters, readable after detener() or from ciclo()'s thread.
    int64_t capturadas() const { return capturadas_; }
    int64_t voz_base() const { return voz_base_; }
    const std::vector<float>& voz() const { return voz_; }

  private:
    // What the device callback published, read once at a cycle's start.
    struct Publicado {
        int32_t tomas = 0;              // takes begun so far
        int64_t inicio_toma = 0;        // device frame where the latest take began
        int64_t corte = -1;             // first discontinuity since the last cycle; -1 none
        int64_t corte_toma_nueva = -1;  // first one after the latest take's first block
    };

    void bucle();
    // Worker thread, as is every step below. Whether anything needs the
    // short cycle: a take armed, begun or running, listening, a calibration.
    bool ocupado() const;
    Publicado leer_publicado();
    // Records, scores and, when `cerrar` or a cut or a re-arm (`nueva`) asks
    // it, closes the running take.
    void seguir_toma(const Publicado& publicado, bool cerrar, bool nueva);
    // Sets up the take begun since the last cycle.
    void empezar_toma(const Publicado& publicado, bool parar);
    void drenar();
    void recortar();
    void escuchar();
    void preparar_toma(int64_t inicio);
    void avanzar_toma(int64_t limite);
    void cerrar_toma();
    void redondear16(const float* x, int64_t n);  // into conversion_
    void fallo(const std::string& texto);
    // Worker thread: a shift of the microphone made by the device since the
    // last cycle is logged (the take goes on: see the cycle).
    void anotar_realineo();

    const int32_t tasa_;
    Compartido& c_;
    Calibrador& calibrador_;
    AnilloSpsc<float>* anillo_ = nullptr;
    EtapaEco etapa_;

    std::thread hilo_;
    std::atomic<bool> salir_{false};
    Semaforo despertar_;

    // ---- worker thread only ----
    int64_t capturadas_ = 0;  // samples appended to voz_ since the start
    std::vector<float> voz_;  // the voice buffer, oldest first
    int64_t voz_base_ = 0;    // absolute index of voz_[0]
    int32_t tomas_vistas_ = 0;
    int64_t puntuado_hasta_ = 0;
    std::unique_ptr<DetectorTono> detector_;
    std::unique_ptr<DetectorTono> detector_escucha_;
    int64_t escucha_desde_ = -1;
    GrabadorToma wav_;
    std::vector<float> conversion_;
    std::vector<TramaTono> tramas_nuevas_;
    // The running take's own copies: a re-arm replaces ruta_wav_ and
    // dificultad_ for the next take while this one still has to be closed.
    std::string ruta_toma_;
    int32_t dificultad_toma_ = 1;

    // ---- guarded by m_referencia_ ----
    std::mutex m_referencia_;
    int32_t dificultad_ = 1;
    std::string ruta_wav_;
    std::vector<NotaRef> ref_notas_;
    std::vector<FraseRef> ref_frases_;
    std::unique_ptr<Puntuador> puntuador_;
    double inicio_cancion_s_ = 0.0;
    double tempo_toma_ = 1.0;
    double transposicion_toma_ = 0.0;

    ColaTramas cola_;  // the frame-queue lock is inside

    std::mutex m_error_;
    std::string error_pendiente_;
    uint64_t orden_pendiente_ = 0;  // guarded by m_error_
    std::atomic<bool> hay_error_{false};

    std::atomic<int64_t> plazo_calibracion_ns_{0};
    int64_t realineos_vistos_ = 0;  // worker thread
};

}  // namespace vn
