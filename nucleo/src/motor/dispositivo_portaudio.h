// The real audio device, through PortAudio: one stream at the engine rate
// with 10 ms periods and the devices' low-latency settings, duplex (one
// float input channel, two float output channels) or output only.
//
// The host API is chosen in one place (api_preferida in the .cpp): WASAPI
// on Windows, PortAudio's default elsewhere (ALSA or JACK on Linux). The
// ALSA and JACK libraries print their probing complaints on stderr while
// PortAudio enumerates devices; their error hooks are pointed at a silent
// function before the first initialisation.
//
// Control thread only; the callback runs on PortAudio's thread.
#pragma once

#include "motor/dispositivo.h"

namespace vn {

class DispositivoPortaudio final : public Dispositivo {
  public:
    DispositivoPortaudio() = default;
    ~DispositivoPortaudio() override;
    DispositivoPortaudio(const DispositivoPortaudio&) = delete;
    DispositivoPortaudio& operator=(const DispositivoPortaudio&) = delete;

    bool iniciar() override;
    bool abrir(const ConfigDispositivo& config, bool duplex) override;
    bool arrancar() override;
    void cerrar() override;

    // PortAudio's thread, real time: hands one buffer pair to the engine.
    void entregar(float* salida, const float* entrada, int32_t tramas) {
        config_.retorno(config_.usuario, salida, duplex_ ? entrada : nullptr, tramas);
    }

  private:
    ConfigDispositivo config_;
    void* flujo_ = nullptr;  // PaStream*
    bool iniciado_ = false;  // Pa_Initialize succeeded
    bool duplex_ = false;
};

}  // namespace vn
