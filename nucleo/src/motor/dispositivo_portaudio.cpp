#include "motor/dispositivo_portaudio.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <mutex>

namespace vn {

namespace {

// Drops ALSA's diagnostics ("Unknown PCM cards.pcm.rear", ...).
void alsa_callado(const char*, int, const char*, int, const char*, ...) {}
// Drops JACK's ("Cannot connect to server socket", ...).
void jack_callado(const char*) {}

void silenciar_bibliotecas() {
    static std::once_flag una_vez;
    std::call_once(una_vez, [] {
        snd_lib_error_set_handler(&alsa_callado);
        jack_set_error_function(&jack_callado);
        jack_set_info_function(&jack_callado);
    });
}

// The host API whose default devices the engine uses. Kept here, alone, so
// that the platform choice is made in one place.
PaHostApiIndex api_preferida() {
#if defined(_WIN32)
    const PaHostApiIndex wasapi = Pa_HostApiTypeIdToHostApiIndex(paWASAPI);
    if (wasapi >= 0) return wasapi;
#endif
    return Pa_GetDefaultHostApi();
}

// Periods of silence ahead of the microphone: how far the round trip may
// grow (an output underrun) and still be taken back.
constexpr int32_t kPeriodosHolgura = 2;
constexpr double kToleranciaMs = 1.0;
// After a flag: blocks left to settle (200 ms), the windows tried before the
// times are taken as they stand, and the largest change followed.
constexpr int32_t kBloquesAsentar = 20;
constexpr int32_t kVentanasMax = 8;
constexpr int64_t kCambioMaxMs = 500;

// PortAudio's thread, real time.
int retorno_pa(const void* entrada, void* salida, unsigned long tramas,
               const PaStreamCallbackTimeInfo* tiempos, PaStreamCallbackFlags avisos,
               void* usuario) {
    const double dac = tiempos ? tiempos->outputBufferDacTime : 0.0;
    const double adc = tiempos ? tiempos->inputBufferAdcTime : 0.0;
    const bool aviso = (avisos & (paInputOverflow | paOutputUnderflow)) != 0;
    static_cast<DispositivoPortaudio*>(usuario)->entregar(
        static_cast<float*>(salida), static_cast<const float*>(entrada),
        static_cast<int32_t>(tramas), dac, adc, aviso);
    return paContinue;
}

}  // namespace

DispositivoPortaudio::~DispositivoPortaudio() {
    cerrar();
    if (iniciado_) Pa_Terminate();
}

bool DispositivoPortaudio::iniciar() {
    if (iniciado_) return true;
    silenciar_bibliotecas();
    iniciado_ = Pa_Initialize() == paNoError;
    return iniciado_;
}

bool DispositivoPortaudio::abrir(const ConfigDispositivo& config, bool duplex) {
    cerrar();
    if (!iniciado_ || config.retorno == nullptr) return false;
    config_ = config;
    const PaHostApiIndex api = api_preferida();
    const PaHostApiInfo* info = api >= 0 ? Pa_GetHostApiInfo(api) : nullptr;
    if (info == nullptr) return false;

    const PaDeviceIndex salida = info->defaultOutputDevice;
    if (salida == paNoDevice) return false;
    PaStreamParameters ps{};
    ps.device = salida;
    ps.channelCount = 2;
    ps.sampleFormat = paFloat32;
    ps.suggestedLatency = Pa_GetDeviceInfo(salida)->defaultLowOutputLatency;

    PaStreamParameters pe{};
    if (duplex) {
        // No microphone at all: duplex cannot work, the caller retries output only.
        const PaDeviceIndex entrada = info->defaultInputDevice;
        if (entrada == paNoDevice) return false;
        pe.device = entrada;
        pe.channelCount = 1;
        pe.sampleFormat = paFloat32;
        pe.suggestedLatency = Pa_GetDeviceInfo(entrada)->defaultLowInputLatency;
    }
    PaStream* flujo = nullptr;
    const PaError e =
        Pa_OpenStream(&flujo, duplex ? &pe : nullptr, &ps, config.tasa,
                      static_cast<unsigned long>(config.periodo), paClipOff, &retorno_pa, this);
    if (e != paNoError || flujo == nullptr) return false;
    flujo_ = flujo;
    duplex_ = duplex;
    micro_.reset();
    if (duplex) {
        const int32_t tolerancia = std::max<int32_t>(
            1, static_cast<int32_t>(std::lround(kToleranciaMs * config.tasa / 1000)));
        micro_ = std::make_unique<MicroAlineado>(config.tasa, tolerancia);
        micro_->rellenar(static_cast<int64_t>(kPeriodosHolgura) * config.periodo);
        muestra_.assign(1024, 0.0f);
    }
    cuenta_medidas_ = 0;
    aviso_pendiente_ = con_referencia_ = con_primera_ = false;
    asentar_ = ventanas_ = 0;
    return true;
}

bool DispositivoPortaudio::arrancar() {
    if (flujo_ == nullptr) return false;
    // Named by the first callback, raised by the helper.
    ascenso_ = std::make_unique<AscensoDiferido>(kPrioridadRetorno, "el retorno de audio");
    return Pa_StartStream(static_cast<PaStream*>(flujo_)) == paNoError;
}

void DispositivoPortaudio::entregar(float* salida, const float* entrada, int32_t tramas, double dac,
                                    double adc, bool aviso) {
    if (ascenso_) ascenso_->anunciar();
    if (!duplex_ || !micro_) {
        config_.retorno(config_.usuario, salida, duplex_ ? entrada : nullptr, tramas);
        return;
    }
    if (aviso) {
        avisos_.fetch_add(1, std::memory_order_relaxed);
        // The blocks from here on are measured afresh, after the stream has
        // had time to settle; the reference is what stood before the first
        // flag.
        aviso_pendiente_ = true;
        asentar_ = kBloquesAsentar;
        ventanas_ = 0;
        con_primera_ = false;
        cuenta_medidas_ = 0;
    }
    // The block's input in at the back of the ring (silence for a block the
    // host left without input); the round trip measured before the engine
    // takes its share.
    const int64_t x0 = micro_->recibidas();
    micro_->recibir(entrada, tramas);
    if (asentar_ > 0) {
        --asentar_;
    } else if (dac > 0.0 && adc > 0.0) {
        const int64_t d = x0 + std::llround((dac - adc) * config_.tasa) + micro_->desfase() -
                          micro_->entregadas();
        medidas_[static_cast<size_t>(cuenta_medidas_ % kMedidas)] = d;
        ++cuenta_medidas_;
        alinear();
    }
    for (int32_t hecho = 0; hecho < tramas;) {
        const int32_t n = std::min<int32_t>(tramas - hecho, static_cast<int32_t>(muestra_.size()));
        micro_->entregar(muestra_.data(), n);
        config_.retorno(config_.usuario, salida + 2 * static_cast<ptrdiff_t>(hecho),
                        muestra_.data(), n);
        hecho += n;
    }
}

void DispositivoPortaudio::alinear() {
    // The host's times jitter from block to block, and through some hosts
    // (ALSA's pulse plugin) they wander slowly by a few milliseconds without
    // the sound doing so, and jump about while a stream recovers from an
    // xrun. So the median of each window of blocks is followed while
    // nothing is flagged, and only a flagged input overflow or output
    // underflow is taken as a real change: once the stream has settled
    // after it, two windows in a row that agree against the median from
    // before the flag. A change beyond what a stall can make is the host's
    // times, not the sound, and is not followed.
    if (cuenta_medidas_ < kMedidas) return;
    cuenta_medidas_ = 0;
    std::array<int64_t, kMedidas> orden = medidas_;
    std::nth_element(orden.begin(), orden.begin() + kMedidas / 2, orden.end());
    const int64_t d = orden[kMedidas / 2];
    if (!aviso_pendiente_) {
        referencia_ = d;
        con_referencia_ = true;
        return;
    }
    const int64_t tolerancia = micro_->tolerancia();
    if (!con_referencia_ || ventanas_ >= kVentanasMax) {
        // Flagged before anything was measured (the start itself), or the
        // times never settled: they stand where they are now.
        aviso_pendiente_ = false;
        referencia_ = d;
        con_referencia_ = true;
        return;
    }
    ++ventanas_;
    const bool coincide = con_primera_ && std::llabs(d - primera_) <= tolerancia;
    primera_ = d;
    con_primera_ = true;
    if (!coincide) return;
    aviso_pendiente_ = false;
    const int64_t cambio = d - referencia_;
    if (std::llabs(cambio) > static_cast<int64_t>(config_.tasa) * kCambioMaxMs / 1000) {
        referencia_ = d;
        return;
    }
    micro_->fijar_objetivo(referencia_);
    if (const int64_t corregido = micro_->medir(d); corregido != 0) {
        if (config_.realineos) config_.realineos->fetch_add(1);
        if (config_.realineado) config_.realineado->fetch_add(corregido);
    }
}

void DispositivoPortaudio::cerrar() {
    if (flujo_ == nullptr) return;
    PaStream* flujo = static_cast<PaStream*>(flujo_);
    if (Pa_IsStreamActive(flujo) == 1) Pa_StopStream(flujo);
    Pa_CloseStream(flujo);
    flujo_ = nullptr;
    ascenso_.reset();
}

}  // namespace vn
