#include "pistas/almacen_pistas.h"

#include "archivos/decodificador.h"

namespace vn {

AlmacenPistas::AlmacenPistas(int32_t tasa, double segundos)
    : tasa_(tasa), capacidad_(static_cast<int64_t>(tasa * segundos)) {}
AlmacenPistas::~AlmacenPistas() = default;
bool AlmacenPistas::cargar(int, const std::string&, std::string&) {
    return false;
}
void AlmacenPistas::cerrar(int) {}
void AlmacenPistas::buscar(int64_t) {}
int64_t AlmacenPistas::disponibles(int64_t) const {
    return 0;
}
void AlmacenPistas::leer(int, int64_t, int64_t, int16_t*) const {}
bool AlmacenPistas::lista(int) const {
    return false;
}

}  // namespace vn
