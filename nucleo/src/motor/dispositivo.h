// The engine's view of an audio device: bring the audio system up, open one
// stream (duplex: mono float microphone and stereo float output; or output
// only), start it, stop and close it. Four implementations: two real ones,
// a desktop sound server spoken to directly (dispositivo_pulse.h) and
// PortAudio for every other case; the null device (a thread of our own with
// a silent microphone, optionally looping the output back); and, in the
// tests, a scriptable fake.
//
// All methods run on the control thread. The callback runs on the device's
// own thread from a successful arrancar until cerrar returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace vn {

// Device thread, real time. `salida` receives `tramas` interleaved stereo
// frames; `entrada` holds `tramas` mono microphone samples, or is null on an
// output-only stream.
using RetornoAudio = void (*)(void* usuario, float* salida, const float* entrada, int32_t tramas);

struct ConfigDispositivo {
    int32_t tasa = 48000;   // Hz, of both directions
    int32_t periodo = 480;  // frames per callback (10 ms)
    RetornoAudio retorno = nullptr;
    void* usuario = nullptr;
    // Where a device that keeps the microphone in step with the output
    // (micro_alineado.h) counts its shifts and adds their frames (> 0
    // dropped, < 0 padded); either may be null.
    std::atomic<int64_t>* realineos = nullptr;
    std::atomic<int64_t>* realineado = nullptr;
};

class Dispositivo {
  public:
    virtual ~Dispositivo() = default;  // closes the stream, then the audio system

    // Brings the audio system up (the "context"). False on failure.
    virtual bool iniciar() = 0;
    // Opens the stream; `duplex` false asks for output only. False when the
    // stream cannot be opened (nothing stays open then).
    virtual bool abrir(const ConfigDispositivo& config, bool duplex) = 0;
    // Starts the callback. False when it cannot start.
    virtual bool arrancar() = 0;
    // Stops and closes the stream; no callback runs once it returns.
    // Harmless when nothing is open.
    virtual void cerrar() = 0;
    // Whether the callback comes at the pace of the device's periods (a
    // test device may run it at no set pace, when and as often as the test
    // likes).
    virtual bool tiempo_real() const { return true; }
};

// The device for vn_crear, chosen here alone: the null device when `nulo`;
// else the sound server's own device when a server speaking the PulseAudio
// protocol answers (PulseAudio, PipeWire's pulse server); else PortAudio.
// The null device reads its loopback settings from the environment (see
// dispositivo_nulo.h).
std::unique_ptr<Dispositivo> crear_dispositivo(bool nulo);

}  // namespace vn
