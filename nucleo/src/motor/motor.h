// The engine behind one handle: the audio device and its real-time
// callback, the three stems and the key and tempo stage played ahead of it
// (Adelanto), the microphone path (monitoring, external input, tap), the
// calibration clicks, and the worker that turns the microphone into
// recorded, tracked and scored takes.
//
// Threads: the control thread calls every public method except the
// callback's; the device thread runs procesar_bloque; the worker
// (Trabajador), the stem store's decoder thread and, on a real-time device,
// the thread that makes the song's chunks run on their own. The callback
// takes no lock and allocates nothing: what the control thread sets reaches
// it through the atomics of Compartido, audio crosses threads only through
// single-producer single-consumer rings (the song's chunks, 40 ms ahead,
// chunk maker to callback; take ring 4 s stereo, callback to worker;
// external input 1 s, control to callback; tap 1 s, callback to control).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calibracion/calibrador.h"
#include "comun/anillo_spsc.h"
#include "motor/adelanto.h"
#include "motor/compartido.h"
#include "motor/dispositivo.h"
#include "pistas/almacen_pistas.h"
#include "pistas/ganancias_pistas.h"

namespace vn {

class Trabajador;

class Motor {
  public:
    static constexpr int32_t kBloqueMax = Adelanto::kTrozoMax;     // frames per procesar_bloque
    static constexpr int32_t kLecturaMax = Adelanto::kLecturaMax;  // frames per stem per feed step

    // Control thread. `tasa` <= 0 means 48000. `dispositivo` replaces the
    // device that vn_crear would pick (the null one when `nulo`, else
    // PortAudio); tests pass a scriptable one. Does not open anything.
    Motor(int32_t tasa, bool nulo, std::unique_ptr<Dispositivo> dispositivo = nullptr);
    // Control thread: joins the worker, closes the device, then frees the rest.
    ~Motor();
    Motor(const Motor&) = delete;
    Motor& operator=(const Motor&) = delete;

    // Control thread. Opens and starts everything; on failure sets the error
    // text and returns false. An output-only start succeeds with the error
    // text "sin micro: solo reproducción".
    bool iniciar();

    int32_t tasa() const { return tasa_; }
    bool duplex() const { return duplex_; }
    // The last-error text: written only on the control thread; a take's
    // write failure reported by the worker is taken in here first when it
    // is the newer one (the most recent failure's text wins).
    const std::string& error();

    // ---- stems and transport (control thread) ----
    bool cargar_pista(int32_t pista, const std::string& ruta);
    void cerrar_pista(int32_t pista);
    void reproducir() { c_.reproduciendo.store(true); }
    void pausar() { c_.reproduciendo.store(false); }
    bool reproduciendo() const { return c_.reproduciendo.load(); }
    void buscar(double segundos);
    double posicion() const { return c_.posicion.load(); }
    double duracion() const;

    // ---- parameters (control thread; applied by the next block) ----
    void fijar_ganancia(int32_t pista, float ganancia);
    void fijar_retorno(float nivel);
    void fijar_tono(float semitonos);
    void fijar_tempo(float factor);
    void fijar_formantes(bool activo);
    void fijar_latencia(double segundos);

    // ---- calibration (control thread) ----
    bool calibrar_iniciar();
    int32_t calibrar_estado(double* latencia, double* dispersion) const {
        return calibrador_.estado(latencia, dispersion);
    }

    // ---- microphone path (control thread) ----
    void micro_externo(bool activo);
    int32_t micro_externo_escribir(const float* muestras, int32_t cuenta);
    int64_t micro_externo_huecos() const { return c_.huecos.load(); }
    void derivacion(bool activo);
    int32_t leer_derivacion(float* muestras, int32_t cuenta);
    void eco(bool activo) { c_.eco.store(activo); }
    float eco_atenuacion() const { return c_.atenuacion.load(); }

    // The worker: reference, takes, frame queue and results.
    Trabajador& trabajador() { return *trabajador_; }
    const Compartido& compartido() const { return c_; }
    // The stem store, for tests that must wait for the decoder thread.
    const AlmacenPistas& almacen() const { return almacen_; }
    // The song made ahead of the callback, for tests and benchmarks.
    const Adelanto& adelanto() const { return adelanto_; }

    // Device thread: the work of one block of 1..kBloqueMax frames.
    // `entrada` is null on an output-only device.
    void procesar_bloque(float* salida, const float* entrada, int32_t n);
    // Device thread: the data callback; splits into blocks of kBloqueMax.
    static void retorno(void* usuario, float* salida, const float* entrada, int32_t tramas);

  private:
    // The steps of procesar_bloque, in order; all on the device thread.

    // Copies the device microphone to the tap ring when the tap is on.
    void derivar(const float* entrada, int32_t n);
    // The block's microphone: the external input when it is on, else the device's.
    const float* elegir_micro(const float* entrada, int32_t n);
    // Applies the requests of the control thread that the callback owns
    // (seek, calibration); true when one of them is a discontinuity.
    bool atender_peticiones();
    // What playing one block did.
    struct Sonado {
        bool corte = false;         // a discontinuity: pause, stall, change of the stage, end
        bool tocado = false;        // the song played through the stage
        bool acabada = false;       // the song ended in this block
        Adelanto::Lectura lectura;  // the song's frames, when they were read
    };
    // The block's audio into izquierda_/derecha_: clicks, silence or the
    // song's chunks.
    Sonado sonar(int32_t n, bool sonaba, bool suena);
    // Publishes a discontinuity at the current clock.
    void marcar_corte();
    // Starts the armed take at this block, whose first frame is `lectura`'s.
    void armar_toma(const Adelanto::Lectura& lectura);
    // Monitoring: the microphone into both output channels.
    void mezclar_retorno(const float* micro, int32_t n);

    void escribir_toma(const float* micro, int32_t n);
    void leer_externo(int32_t n);

    // Control thread: the engine's own failure, ordered among the worker's.
    void fallar(const std::string& texto);

    const int32_t tasa_;
    const bool sin_dispositivo_;
    std::string error_;
    uint64_t orden_error_ = 0;  // of the failure error_ holds
    std::unique_ptr<Dispositivo> dispositivo_;
    bool contexto_ = false, abierto_ = false, duplex_ = false;
    std::unique_ptr<AnilloSpsc<float>> anillo_toma_;        // 2 ch, 4 s
    std::unique_ptr<AnilloSpsc<float>> anillo_externo_;     // 1 ch, 1 s
    std::unique_ptr<AnilloSpsc<float>> anillo_derivacion_;  // 1 ch, 1 s

    Compartido c_;
    AlmacenPistas almacen_;
    GananciasPistas ganancias_;
    Adelanto adelanto_;
    Calibrador calibrador_;

    // ---- device thread only ----
    std::vector<float> izquierda_, derecha_;  // kBloqueMax each
    std::vector<float> bloque_externo_;       // kBloqueMax
    int64_t reloj_ = 0;                       // device frames produced
    int64_t deuda_ = 0;                       // take-ring frames owed as zeros
    bool sonaba_ = false;
    int64_t inicio_clics_ = -1;

    std::unique_ptr<Trabajador> trabajador_;
    bool trabajador_en_marcha_ = false;
};

}  // namespace vn
