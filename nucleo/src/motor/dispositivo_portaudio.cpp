#include "motor/dispositivo_portaudio.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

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

// PortAudio's thread, real time.
int retorno_pa(const void* entrada, void* salida, unsigned long tramas,
               const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* usuario) {
    static_cast<DispositivoPortaudio*>(usuario)->entregar(static_cast<float*>(salida),
                                                          static_cast<const float*>(entrada),
                                                          static_cast<int32_t>(tramas));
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
    return true;
}

bool DispositivoPortaudio::arrancar() {
    return flujo_ != nullptr && Pa_StartStream(static_cast<PaStream*>(flujo_)) == paNoError;
}

void DispositivoPortaudio::cerrar() {
    if (flujo_ == nullptr) return;
    PaStream* flujo = static_cast<PaStream*>(flujo_);
    if (Pa_IsStreamActive(flujo) == 1) Pa_StopStream(flujo);
    Pa_CloseStream(flujo);
    flujo_ = nullptr;
}

}  // namespace vn
