// The audio device on a desktop sound server that speaks the PulseAudio
// protocol (PulseAudio itself, or PipeWire's pulse server), through
// libpulse's asynchronous API on a threaded main loop of its own.
//
// Two streams on the server's default devices: playback, stereo float32 at
// the engine rate, and, when duplex, record, mono float32. Their buffer
// attributes are set, not left to the server (which would queue a quarter
// of a second or more, and up to 4 MiB of microphone): playback keeps about
// three periods queued and is asked for one at a time; the record side
// delivers one period at a time and the server holds at most a few (older
// ones are dropped rather than queued up); the server sizes its own
// buffers to meet them (latency adjusted). No server is started when none
// runs.
//
// The loop thread does all the work, in the streams' callbacks, and runs in
// real time where the system grants it (motor/tiempo_real.h):
//  - a write request runs the engine's callback in periods of exactly
//    `periodo` frames, whatever sizes the server asks for (PipeWire rounds
//    its requests to its quantum: 256, or 1024 frames on virtual machines),
//    keeping the part of a period not yet asked for until the next request;
//  - the record side's samples go into the microphone ring (MicroAlineado),
//    from which each period takes its own;
//  - a few times a second, and soon after an underrun, the timing of both
//    streams is read, the round trip between them worked out and the
//    microphone shifted back when it has moved (see micro_alineado.h): at
//    once after a jump (a stall), by the median of the last measurements
//    for a small drift.
// An underrun is recovered by the next write; no stream is ever re-created
// and no thread polls: the loop thread sleeps in the server's socket
// between requests.
//
// Control thread for every method except the counters, which any thread may
// read.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "motor/dispositivo.h"
#include "motor/micro_alineado.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;

namespace vn {

class DispositivoPulse final : public Dispositivo {
  public:
    struct Opciones {
        // Frames the server is asked for per request and per record
        // fragment; 0 means the engine's period. A larger value makes a
        // PulseAudio server behave as one that imposes its own period.
        int32_t periodo_servidor = 0;
    };

    DispositivoPulse() : DispositivoPulse(Opciones{}) {}
    explicit DispositivoPulse(Opciones opciones);
    ~DispositivoPulse() override;
    DispositivoPulse(const DispositivoPulse&) = delete;
    DispositivoPulse& operator=(const DispositivoPulse&) = delete;

    // Connects to the server the environment names (PULSE_SERVER, else the
    // runtime folder), without starting one. False when none answers
    // within a few seconds.
    bool iniciar() override;
    bool abrir(const ConfigDispositivo& config, bool duplex) override;
    bool arrancar() override;
    void cerrar() override;

    // ---- any thread: what the device has seen ----
    int64_t vaciados() const { return vaciados_.load(std::memory_order_relaxed); }
    int64_t medidas() const { return medidas_.load(std::memory_order_relaxed); }
    // The round trip between the streams as last measured, and its target,
    // in frames; 0 before the first measurement.
    int64_t ida_y_vuelta() const { return ida_y_vuelta_.load(std::memory_order_relaxed); }
    int64_t objetivo() const { return objetivo_.load(std::memory_order_relaxed); }
    // Corrections of the microphone (drops and pads) and their signed sum.
    int64_t correcciones() const;
    int64_t corregidas() const;
    // Microphone samples handed out as silence because none had arrived.
    int64_t faltas() const { return faltas_.load(std::memory_order_relaxed); }
    // The largest request the server made, in frames.
    int64_t pedido_max() const { return pedido_max_.load(std::memory_order_relaxed); }
    // The attributes the server granted (bytes), after abrir.
    struct Atributos {
        uint32_t tlength = 0, minreq = 0, prebuf = 0, fragsize = 0, maxlength_entrada = 0;
    };
    Atributos atributos() const { return atributos_; }

    // One reading of both streams' timing, as the server reported it:
    // indexes in bytes, latencies and moments in microseconds.
    struct Tiempos {
        int64_t salida_leido = 0;      // playback read index
        int64_t salida_demora_us = 0;  // the sink's latency
        int64_t salida_momento_us = 0;
        int64_t entrada_escrito = 0;     // record write index (the server's)
        int64_t entrada_leido = 0;       // record read index (ours)
        int64_t entrada_fuente_us = 0;   // the source's latency
        int64_t entrada_monitor_us = 0;  // for a monitor, its sink's latency
        int64_t entrada_momento_us = 0;
    };
    // Any thread: the round trip D in frames (micro_alineado.h) from one
    // reading, the microphone samples handed to us so far (`recibidas`) and
    // the ring's offset between captured index and engine frame.
    static int64_t ida_y_vuelta_de(const Tiempos& t, int64_t recibidas, int64_t desfase,
                                   double tasa);

    // Control thread, for tests and benchmarks: holds the loop thread still
    // for `ms` milliseconds, as a starved machine or a stopped process would,
    // so that both streams run late and the output underruns.
    void retener(int ms);

  private:
    static void al_estado_contexto(pa_context* c, void* u);
    static void al_estado_flujo(pa_stream* s, void* u);
    static void al_pedir(pa_stream* s, size_t bytes, void* u);
    static void al_leer(pa_stream* s, size_t bytes, void* u);
    static void al_vaciarse(pa_stream* s, void* u);
    static void al_reloj(pa_mainloop_api* a, pa_time_event* e, const struct timeval* t, void* u);
    static void al_tiempo(pa_stream* s, int exito, void* u);

    // Loop thread, real time.
    void pedir(size_t bytes);
    void periodo();
    void leer();
    void pedir_tiempos();
    void medir();
    void programar_medida(int64_t us);

    // Control thread, with the loop locked.
    bool esperar_listo(pa_stream* s);
    pa_stream* nuevo_flujo(bool entrada);
    void liberar_flujos();

    const Opciones opciones_;
    pa_threaded_mainloop* bucle_ = nullptr;
    pa_context* contexto_ = nullptr;
    pa_stream* salida_ = nullptr;
    pa_stream* entrada_ = nullptr;
    pa_time_event* reloj_ = nullptr;
    bool listo_ = false;  // the context is ready

    ConfigDispositivo config_;
    bool duplex_ = false;
    int32_t periodo_ = 480;
    int32_t periodo_servidor_ = 480;
    Atributos atributos_;

    // ---- loop thread ----
    std::unique_ptr<MicroAlineado> micro_;
    std::vector<float> bloque_;   // one period of interleaved stereo output
    std::vector<float> muestra_;  // one period of microphone
    int32_t pendientes_ = 0;      // frames of bloque_ not yet written
    int64_t producidas_ = 0;      // engine frames made
    int pendientes_tiempo_ = 0;   // timing replies awaited
    int64_t error_previo_ = 0;    // the previous measurement's departure
    bool con_error_previo_ = false;
    static constexpr int kErroresMediana = 5;
    std::array<int64_t, kErroresMediana> errores_{};  // the last departures
    int64_t cuenta_errores_ = 0;                      // since the last correction
    int64_t relleno_max_ = 0;  // the most playback frames seen queued in the server

    std::atomic<int64_t> vaciados_{0};
    std::atomic<int64_t> medidas_{0};
    std::atomic<int64_t> ida_y_vuelta_{0};
    std::atomic<int64_t> objetivo_{0};
    std::atomic<int64_t> faltas_{0};
    std::atomic<int64_t> pedido_max_{0};
};

}  // namespace vn
