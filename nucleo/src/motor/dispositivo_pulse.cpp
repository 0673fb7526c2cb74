#include "motor/dispositivo_pulse.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "motor/tiempo_real.h"

namespace vn {

namespace {

constexpr size_t kBytesSalida = 2 * sizeof(float);  // one stereo frame
constexpr size_t kBytesEntrada = sizeof(float);     // one mono frame
constexpr pa_usec_t kPlazoConexionUs = 5'000'000;   // a server that does not answer
constexpr int64_t kCadenciaMedidaUs = 250'000;      // timing read a few times a second
constexpr int64_t kTrasSucesoUs = 60'000;           // and again soon after an underrun
// Periods of output kept queued in the server, and of microphone the server
// may hold for us before it drops the oldest.
constexpr uint32_t kPeriodosSalida = 3;
constexpr uint32_t kPeriodosEntrada = 8;
// The microphone ring: what a stall of the loop thread may bring in at once
// (the server holds no more than kPeriodosEntrada for us), with room to spare.
constexpr int32_t kSegundosMicro = 1;
// Drift of the round trip left alone, in milliseconds: above the timing's
// own noise (a fraction of a millisecond idle, about a millisecond on a
// loaded server), well below what a singer's timing is scored at; and the
// departure beyond which it is a jump (a stall) rather than a drift.
constexpr double kToleranciaMs = 1.5;
constexpr double kSaltoMs = 5.0;

int64_t microsegundos(const timeval& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000 + t.tv_usec;
}

// The loop thread, once: real time for the thread that runs the engine.
void subir_hilo(pa_threaded_mainloop*, void*) {
    pedir_tiempo_real(id_hilo(), kPrioridadRetorno, "el retorno de audio");
}

}  // namespace

DispositivoPulse::DispositivoPulse(Opciones opciones) : opciones_(opciones) {}

DispositivoPulse::~DispositivoPulse() {
    cerrar();
    if (bucle_ == nullptr) return;
    pa_threaded_mainloop_lock(bucle_);
    if (contexto_ != nullptr) {
        pa_context_set_state_callback(contexto_, nullptr, nullptr);
        pa_context_disconnect(contexto_);
        pa_context_unref(contexto_);
        contexto_ = nullptr;
    }
    pa_threaded_mainloop_unlock(bucle_);
    pa_threaded_mainloop_stop(bucle_);
    pa_threaded_mainloop_free(bucle_);
}

// ---------------------------------------------------------------------------
// Control thread

void DispositivoPulse::al_estado_contexto(pa_context*, void* u) {
    pa_threaded_mainloop_signal(static_cast<DispositivoPulse*>(u)->bucle_, 0);
}

void DispositivoPulse::al_estado_flujo(pa_stream*, void* u) {
    pa_threaded_mainloop_signal(static_cast<DispositivoPulse*>(u)->bucle_, 0);
}

bool DispositivoPulse::iniciar() {
    if (listo_) return true;
    if (bucle_ != nullptr) return false;  // a failed attempt is not repeated
    bucle_ = pa_threaded_mainloop_new();
    if (bucle_ == nullptr) return false;
    pa_threaded_mainloop_set_name(bucle_, "velisto-audio");
    contexto_ = pa_context_new(pa_threaded_mainloop_get_api(bucle_), "Velisto");
    if (contexto_ == nullptr) return false;
    pa_context_set_state_callback(contexto_, &al_estado_contexto, this);
    if (pa_threaded_mainloop_start(bucle_) < 0) return false;

    pa_threaded_mainloop_lock(bucle_);
    // A null server follows PULSE_SERVER, then the runtime folder; no
    // server is started behind the user's back.
    bool bien = pa_context_connect(contexto_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    const pa_usec_t limite = pa_rtclock_now() + kPlazoConexionUs;
    while (bien) {
        const pa_context_state_t e = pa_context_get_state(contexto_);
        if (e == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(e) || pa_rtclock_now() > limite) {
            bien = false;
            break;
        }
        // Woken by the state callback; a server that never answers is
        // given up by the time event below.
        pa_time_event* t = pa_context_rttime_new(
            contexto_, pa_rtclock_now() + 100'000,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* u) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(u), 0);
            },
            bucle_);
        pa_threaded_mainloop_wait(bucle_);
        if (t) pa_threaded_mainloop_get_api(bucle_)->time_free(t);
    }
    if (!bien) pa_context_disconnect(contexto_);
    // The loop thread runs the engine: real time where the system grants
    // it. Done on that thread (its lock not held: the request may wait for
    // the system bus), before any stream exists.
    if (bien) pa_threaded_mainloop_once_unlocked(bucle_, &subir_hilo, nullptr);
    pa_threaded_mainloop_unlock(bucle_);
    listo_ = bien;
    return listo_;
}

pa_stream* DispositivoPulse::nuevo_flujo(bool entrada) {
    pa_sample_spec formato{};
    formato.format = PA_SAMPLE_FLOAT32NE;
    formato.rate = static_cast<uint32_t>(config_.tasa);
    formato.channels = entrada ? 1 : 2;
    pa_channel_map mapa;
    pa_channel_map_init_auto(&mapa, formato.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_stream* s = pa_stream_new(contexto_, entrada ? "Micrófono" : "Canción", &formato, &mapa);
    if (s == nullptr) return nullptr;
    pa_stream_set_state_callback(s, &al_estado_flujo, this);

    const uint32_t periodo = static_cast<uint32_t>(periodo_servidor_);
    pa_buffer_attr a;
    a.maxlength = static_cast<uint32_t>(-1);
    a.tlength = a.prebuf = a.minreq = a.fragsize = static_cast<uint32_t>(-1);
    if (entrada) {
        a.fragsize = periodo * kBytesEntrada;
        a.maxlength = kPeriodosEntrada * periodo * kBytesEntrada;
    } else {
        a.tlength = kPeriodosSalida * periodo * kBytesSalida;
        a.minreq = periodo * kBytesSalida;
        // Playback starts with the first write and never waits to refill
        // after an underrun: the next write plays at once.
        a.prebuf = 0;
    }
    const pa_stream_flags_t flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    const int r = entrada ? pa_stream_connect_record(s, nullptr, &a, flags)
                          : pa_stream_connect_playback(s, nullptr, &a, flags, nullptr, nullptr);
    if (r < 0 || !esperar_listo(s)) {
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_disconnect(s);
        pa_stream_unref(s);
        return nullptr;
    }
    return s;
}

bool DispositivoPulse::esperar_listo(pa_stream* s) {
    while (true) {
        const pa_stream_state_t e = pa_stream_get_state(s);
        if (e == PA_STREAM_READY) return true;
        if (!PA_STREAM_IS_GOOD(e)) return false;
        pa_threaded_mainloop_wait(bucle_);
    }
}

bool DispositivoPulse::abrir(const ConfigDispositivo& config, bool duplex) {
    cerrar();
    if (!listo_ || config.retorno == nullptr || config.tasa <= 0 || config.periodo <= 0)
        return false;
    config_ = config;
    duplex_ = duplex;
    periodo_ = config.periodo;
    periodo_servidor_ = opciones_.periodo_servidor > 0 ? opciones_.periodo_servidor : periodo_;
    bloque_.assign(2 * static_cast<size_t>(periodo_), 0.0f);
    muestra_.assign(static_cast<size_t>(periodo_), 0.0f);
    const int32_t tolerancia =
        std::max<int32_t>(1, static_cast<int32_t>(std::lround(kToleranciaMs * config.tasa / 1000)));
    micro_ = std::make_unique<MicroAlineado>(kSegundosMicro * config.tasa, tolerancia);
    pendientes_ = 0;
    producidas_ = 0;
    pendientes_tiempo_ = 0;
    con_error_previo_ = false;
    cuenta_errores_ = 0;
    relleno_max_ = 0;

    pa_threaded_mainloop_lock(bucle_);
    if (pa_context_get_state(contexto_) != PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(bucle_);
        return false;
    }
    salida_ = nuevo_flujo(false);
    if (salida_ != nullptr && duplex) {
        entrada_ = nuevo_flujo(true);
        // No microphone: the caller retries output only.
        if (entrada_ == nullptr) liberar_flujos();
    }
    if (salida_ != nullptr) {
        const pa_buffer_attr* s = pa_stream_get_buffer_attr(salida_);
        atributos_ = {};
        if (s) {
            atributos_.tlength = s->tlength;
            atributos_.minreq = s->minreq;
            atributos_.prebuf = s->prebuf;
        }
        if (entrada_ != nullptr) {
            if (const pa_buffer_attr* e = pa_stream_get_buffer_attr(entrada_)) {
                atributos_.fragsize = e->fragsize;
                atributos_.maxlength_entrada = e->maxlength;
            }
        }
        pa_stream_set_write_callback(salida_, &al_pedir, this);
        pa_stream_set_underflow_callback(salida_, &al_vaciarse, this);
        if (entrada_ != nullptr) pa_stream_set_read_callback(entrada_, &al_leer, this);
    }
    const bool bien = salida_ != nullptr;
    pa_threaded_mainloop_unlock(bucle_);
    return bien;
}

bool DispositivoPulse::arrancar() {
    if (salida_ == nullptr) return false;
    pa_threaded_mainloop_lock(bucle_);
    // One period of headroom beyond what the start itself builds: the
    // record side's first fragment comes a period after the first request.
    if (entrada_ != nullptr) micro_->rellenar(periodo_);
    // The microphone first, so that its first samples belong to the first
    // frames played; the timing is watched from the start.
    if (entrada_ != nullptr) {
        if (pa_operation* o = pa_stream_cork(entrada_, 0, nullptr, nullptr)) pa_operation_unref(o);
    }
    pa_operation* o = pa_stream_cork(salida_, 0, nullptr, nullptr);
    const bool bien = o != nullptr;
    if (o) pa_operation_unref(o);
    if (bien && entrada_ != nullptr) {
        reloj_ =
            pa_context_rttime_new(contexto_, pa_rtclock_now() + kCadenciaMedidaUs, &al_reloj, this);
    }
    pa_threaded_mainloop_unlock(bucle_);
    return bien;
}

void DispositivoPulse::liberar_flujos() {
    for (pa_stream** s : {&salida_, &entrada_}) {
        if (*s == nullptr) continue;
        pa_stream_set_state_callback(*s, nullptr, nullptr);
        pa_stream_set_write_callback(*s, nullptr, nullptr);
        pa_stream_set_read_callback(*s, nullptr, nullptr);
        pa_stream_set_underflow_callback(*s, nullptr, nullptr);
        pa_stream_disconnect(*s);
        pa_stream_unref(*s);
        *s = nullptr;
    }
}

void DispositivoPulse::cerrar() {
    if (bucle_ == nullptr) return;
    pa_threaded_mainloop_lock(bucle_);
    if (reloj_ != nullptr) {
        pa_threaded_mainloop_get_api(bucle_)->time_free(reloj_);
        reloj_ = nullptr;
    }
    // With the callbacks gone and the lock held, nothing calls back into
    // the engine once this returns.
    liberar_flujos();
    pa_threaded_mainloop_unlock(bucle_);
}

void DispositivoPulse::retener(int ms) {
    if (bucle_ == nullptr) return;
    pa_threaded_mainloop_lock(bucle_);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    pa_threaded_mainloop_unlock(bucle_);
}

int64_t DispositivoPulse::correcciones() const {
    return micro_ ? micro_->correcciones() : 0;
}

int64_t DispositivoPulse::corregidas() const {
    return micro_ ? micro_->corregidas() : 0;
}

// ---------------------------------------------------------------------------
// Loop thread, real time (the loop's lock is held in every callback)

void DispositivoPulse::al_pedir(pa_stream*, size_t bytes, void* u) {
    static_cast<DispositivoPulse*>(u)->pedir(bytes);
}

void DispositivoPulse::al_leer(pa_stream*, size_t, void* u) {
    static_cast<DispositivoPulse*>(u)->leer();
}

void DispositivoPulse::al_vaciarse(pa_stream*, void* u) {
    auto* d = static_cast<DispositivoPulse*>(u);
    d->vaciados_.fetch_add(1, std::memory_order_relaxed);
    // The next writes resume playback; the round trip is read again once
    // they have.
    d->programar_medida(kTrasSucesoUs);
}

void DispositivoPulse::pedir(size_t bytes) {
    const int64_t tramas_pedidas = static_cast<int64_t>(bytes / kBytesSalida);
    if (tramas_pedidas > pedido_max_.load(std::memory_order_relaxed))
        pedido_max_.store(tramas_pedidas, std::memory_order_relaxed);
    while (bytes >= kBytesSalida) {
        void* datos = nullptr;
        size_t tam = bytes;
        if (pa_stream_begin_write(salida_, &datos, &tam) < 0 || datos == nullptr) return;
        const size_t tramas = std::min(tam, bytes) / kBytesSalida;
        if (tramas == 0) {
            pa_stream_cancel_write(salida_);
            return;
        }
        float* destino = static_cast<float*>(datos);
        for (size_t hechas = 0; hechas < tramas;) {
            if (pendientes_ == 0) periodo();
            const size_t k = std::min(static_cast<size_t>(pendientes_), tramas - hechas);
            std::memcpy(destino + 2 * hechas, bloque_.data() + 2 * (periodo_ - pendientes_),
                        k * kBytesSalida);
            pendientes_ -= static_cast<int32_t>(k);
            hechas += k;
        }
        if (pa_stream_write(salida_, datos, tramas * kBytesSalida, nullptr, 0, PA_SEEK_RELATIVE) <
            0)
            return;
        bytes -= tramas * kBytesSalida;
    }
}

void DispositivoPulse::periodo() {
    const float* micro = nullptr;
    if (entrada_ != nullptr) {
        // Fewer samples than a period arrived (the server delivered late):
        // the rest is silence and the round trip has grown by as much, until
        // the next measurements take it back. The target itself stays where
        // calibration measured it: a loaded server runs late in bursts, and
        // following them would move every later take.
        const int32_t faltan = micro_->entregar(muestra_.data(), periodo_);
        if (faltan > 0) faltas_.fetch_add(faltan, std::memory_order_relaxed);
        micro = muestra_.data();
    }
    std::fill(bloque_.begin(), bloque_.end(), 0.0f);
    config_.retorno(config_.usuario, bloque_.data(), micro, periodo_);
    pendientes_ = periodo_;
    producidas_ += periodo_;
}

void DispositivoPulse::leer() {
    while (true) {
        const void* datos = nullptr;
        size_t tam = 0;
        if (pa_stream_peek(entrada_, &datos, &tam) < 0 || tam == 0) return;
        // A hole (no data, a length) is silence in its place, so that the
        // samples after it keep their place.
        micro_->recibir(static_cast<const float*>(datos),
                        static_cast<int32_t>(tam / kBytesEntrada));
        pa_stream_drop(entrada_);
    }
}

void DispositivoPulse::programar_medida(int64_t us) {
    if (reloj_ != nullptr)
        pa_context_rttime_restart(contexto_, reloj_, pa_rtclock_now() + static_cast<pa_usec_t>(us));
}

void DispositivoPulse::al_reloj(pa_mainloop_api*, pa_time_event*, const timeval*, void* u) {
    auto* d = static_cast<DispositivoPulse*>(u);
    d->pedir_tiempos();
    d->programar_medida(kCadenciaMedidaUs);
}

void DispositivoPulse::pedir_tiempos() {
    if (pendientes_tiempo_ > 0 || entrada_ == nullptr) return;
    for (pa_stream* s : {salida_, entrada_}) {
        if (pa_operation* o = pa_stream_update_timing_info(s, &al_tiempo, this)) {
            pa_operation_unref(o);
            ++pendientes_tiempo_;
        }
    }
}

void DispositivoPulse::al_tiempo(pa_stream*, int, void* u) {
    auto* d = static_cast<DispositivoPulse*>(u);
    if (--d->pendientes_tiempo_ == 0) d->medir();
}

int64_t DispositivoPulse::ida_y_vuelta_de(const Tiempos& t, int64_t recibidas, int64_t desfase,
                                          double tasa) {
    // The frame heard at the playback info's moment, and the microphone
    // sample captured at the record info's moment (the next one to reach
    // us, plus what the server still holds for us and what the source
    // still holds, less the owning sink's latency for a monitor), carried
    // to the same moment. Both in their stream's index, which is the engine
    // frame for playback (every frame is written in order) and the received
    // count for the microphone.
    //
    // The record side is counted from what has reached us, not from the
    // server's write index: a server that drops captured samples when its
    // queue for us is full (after a stall of ours) may count them in its
    // write index without ever sending them or a hole in their place
    // (PipeWire's pulse server does), so that index runs ahead of ours for
    // the rest of the stream. Its read index moves on with its write index,
    // so what lies between the two is what is still on its way to us.
    const double oida = static_cast<double>(t.salida_leido) / kBytesSalida -
                        static_cast<double>(t.salida_demora_us) * tasa / 1e6;
    const double captada =
        static_cast<double>(recibidas) +
        static_cast<double>(t.entrada_escrito - t.entrada_leido) / kBytesEntrada +
        static_cast<double>(t.entrada_fuente_us - t.entrada_monitor_us) * tasa / 1e6 +
        static_cast<double>(t.salida_momento_us - t.entrada_momento_us) * tasa / 1e6;
    return std::llround(captada - oida) + desfase;
}

void DispositivoPulse::medir() {
    const pa_timing_info* s = pa_stream_get_timing_info(salida_);
    const pa_timing_info* e = pa_stream_get_timing_info(entrada_);
    if (s == nullptr || e == nullptr || s->read_index_corrupt || e->write_index_corrupt ||
        e->read_index_corrupt)
        return;
    // Measured only while playback runs: in an underrun its read index
    // stands still and says nothing of when the next frame is heard.
    if (!s->playing || micro_->recibidas() == 0) return;
    const double tasa = config_.tasa;
    Tiempos t;
    t.salida_leido = s->read_index;
    t.salida_demora_us = static_cast<int64_t>(s->sink_usec);
    t.salida_momento_us = microsegundos(s->timestamp);
    t.entrada_escrito = e->write_index;
    t.entrada_leido = e->read_index;
    t.entrada_fuente_us = static_cast<int64_t>(e->source_usec);
    t.entrada_monitor_us = static_cast<int64_t>(e->sink_usec);
    t.entrada_momento_us = microsegundos(e->timestamp);
    const int64_t d = ida_y_vuelta_de(t, micro_->recibidas(), micro_->desfase(), tasa);
    ida_y_vuelta_.store(d, std::memory_order_relaxed);
    medidas_.fetch_add(1, std::memory_order_relaxed);
    // The target, once both streams have settled, leaves the microphone the
    // headroom the server's way of delivering needs: what playback keeps
    // queued, a record fragment on its way and the period being made. What
    // playback keeps queued is the target length the server granted, or
    // more where the server keeps more than it says: PipeWire's pulse
    // server grants the length asked for but fills to whole quanta of its
    // graph (two of 1024 frames on virtual machines), and a target below
    // that would have the microphone run short at every period, to be
    // shifted back again and again. Both follow from how the server works,
    // so every stream on the same server keeps the same round trip, the
    // one a calibration made earlier measured; the first measurement's
    // departure from it is taken back like any other.
    if (!micro_->con_objetivo()) {
        relleno_max_ =
            std::max<int64_t>(relleno_max_, (s->write_index - s->read_index) / kBytesSalida);
        if (producidas_ < config_.tasa / 2) return;
        const int64_t cola = std::max<int64_t>(atributos_.tlength / kBytesSalida, relleno_max_);
        const int64_t objetivo = cola + atributos_.fragsize / kBytesEntrada + periodo_;
        micro_->fijar_objetivo(objetivo);
        micro_->medir(d);
        objetivo_.store(micro_->objetivo(), std::memory_order_relaxed);
        return;
    }
    const int64_t error = d - micro_->objetivo();
    const int64_t tolerancia = micro_->tolerancia();
    errores_[static_cast<size_t>(cuenta_errores_ % kErroresMediana)] = error;
    ++cuenta_errores_;
    int64_t correccion = 0;
    if (std::llabs(error) > std::llround(kSaltoMs * tasa / 1000)) {
        // A jump (a stall): two measurements in a row that agree move the
        // microphone at once, and a departure is confirmed soon, not at the
        // usual cadence; one measurement alone may have caught the server
        // in the middle of a request.
        if (con_error_previo_ && std::llabs(error - error_previo_) <= tolerancia) {
            correccion = error;
        } else {
            programar_medida(kTrasSucesoUs);
        }
    } else if (cuenta_errores_ >= kErroresMediana) {
        // A small drift (the clocks of two devices): the median of the last
        // few measurements, so that their own noise, up to a millisecond on
        // a loaded server, is not chased.
        std::array<int64_t, kErroresMediana> orden = errores_;
        std::nth_element(orden.begin(), orden.begin() + kErroresMediana / 2, orden.end());
        correccion = orden[kErroresMediana / 2];
    }
    error_previo_ = error;
    con_error_previo_ = true;
    if (correccion == 0) return;
    if (const int64_t corregido = micro_->medir(micro_->objetivo() + correccion); corregido != 0) {
        if (config_.realineos) config_.realineos->fetch_add(1);
        if (config_.realineado) config_.realineado->fetch_add(corregido);
        con_error_previo_ = false;
        cuenta_errores_ = 0;
    }
}

}  // namespace vn
