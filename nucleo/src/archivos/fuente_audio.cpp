#include "archivos/fuente_audio.h"

namespace vn {

std::unique_ptr<FuenteAudio> abrir_fuente(const std::string&) {
    return nullptr;
}

void a_estereo(const float* origen, int canales, int64_t tramas, float* destino) {
    (void)origen;
    (void)canales;
    (void)tramas;
    (void)destino;
}

}  // namespace vn
