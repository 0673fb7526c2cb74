#include "motor/dispositivo.h"

#include "motor/dispositivo_nulo.h"
#include "motor/dispositivo_portaudio.h"
#include "motor/dispositivo_pulse.h"

namespace vn {

std::unique_ptr<Dispositivo> crear_dispositivo(bool nulo) {
    if (nulo) return std::make_unique<DispositivoNulo>(DispositivoNulo::lazo_del_entorno());
    // A desktop sound server (PulseAudio, or PipeWire's pulse server) is
    // spoken to directly; PortAudio's way to it, through ALSA's pulse
    // plugin, spins after an underrun and lets the microphone fall behind.
    auto pulse = std::make_unique<DispositivoPulse>();
    if (pulse->iniciar()) return pulse;
    return std::make_unique<DispositivoPortaudio>();
}

}  // namespace vn
