#include "archivos/decodificador.h"

#include "archivos/fuente_audio.h"

namespace vn {

class Decodificador::Conversor {};

std::unique_ptr<Decodificador> Decodificador::abrir(const std::string&, int32_t) {
    return nullptr;
}
Decodificador::Decodificador(std::unique_ptr<FuenteAudio> fuente, int32_t tasa)
    : fuente_(std::move(fuente)), tasa_(tasa) {}
Decodificador::~Decodificador() = default;
int32_t Decodificador::tasa_origen() const {
    return fuente_->tasa();
}
bool Decodificador::buscar(int64_t) {
    return false;
}
int64_t Decodificador::leer(float*, int64_t) {
    return 0;
}

}  // namespace vn
