#include "motor/dispositivo.h"

#include "motor/dispositivo_nulo.h"
#include "motor/dispositivo_portaudio.h"

namespace vn {

std::unique_ptr<Dispositivo> crear_dispositivo(bool nulo) {
    if (nulo) return std::make_unique<DispositivoNulo>(DispositivoNulo::lazo_del_entorno());
    return std::make_unique<DispositivoPortaudio>();
}

}  // namespace vn
