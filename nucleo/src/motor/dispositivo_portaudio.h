// The real audio device, through PortAudio: one stream at the engine rate
// with 10 ms periods and the devices' low-latency settings, duplex (one
// float input channel, two float output channels) or output only. Used
// where no desktop sound server answers (dispositivo_pulse.h) and on other
// platforms.
//
// The host API is chosen in one place (api_preferida in the .cpp): WASAPI
// on Windows, PortAudio's default elsewhere (ALSA or JACK on Linux). The
// ALSA and JACK libraries print their probing complaints on stderr while
// PortAudio enumerates devices; their error hooks are pointed at a silent
// function before the first initialisation.
//
// The microphone stays in step with the output (micro_alineado.h): each
// block's input goes into the microphone ring, behind two periods of
// headroom, and the engine takes its block from there. The stream's time
// info gives the round trip between a block's output and its input; when an
// input overflow or an output underflow is flagged, its median over the
// blocks after the flag (once the stream has settled) is compared with that
// over the blocks before it and the microphone shifted back by the
// difference.
//
// PortAudio's callback thread is raised to real time where the system
// grants it, by a helper thread the first callback names it to.
//
// Control thread only; the callback runs on PortAudio's thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "motor/dispositivo.h"
#include "motor/micro_alineado.h"
#include "motor/tiempo_real.h"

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
    // `dac` and `adc` are the stream's times (seconds) at which the block's
    // first output frame is heard and its first input frame was captured,
    // 0 when the host does not tell; `aviso` says an input overflow or an
    // output underflow was flagged.
    void entregar(float* salida, const float* entrada, int32_t tramas, double dac, double adc,
                  bool aviso);

    // ---- any thread ----
    int64_t correcciones() const { return micro_ ? micro_->correcciones() : 0; }
    int64_t avisos() const { return avisos_.load(std::memory_order_relaxed); }

  private:
    void alinear();  // PortAudio's thread: the round trip against its target

    ConfigDispositivo config_;
    void* flujo_ = nullptr;  // PaStream*
    bool iniciado_ = false;  // Pa_Initialize succeeded
    bool duplex_ = false;
    std::unique_ptr<AscensoDiferido> ascenso_;

    // ---- PortAudio's thread ----
    std::unique_ptr<MicroAlineado> micro_;
    std::vector<float> muestra_;
    static constexpr int kMedidas = 15;
    std::array<int64_t, kMedidas> medidas_{};
    int cuenta_medidas_ = 0;
    bool aviso_pendiente_ = false;  // flagged, the blocks after it not all measured yet
    int32_t asentar_ = 0;           // blocks still left to settle after it
    int32_t ventanas_ = 0;          // windows measured after it
    int64_t primera_ = 0;           // the previous window's median after it
    bool con_primera_ = false;
    int64_t referencia_ = 0;  // the median round trip before it
    bool con_referencia_ = false;
    std::atomic<int64_t> avisos_{0};
};

}  // namespace vn
