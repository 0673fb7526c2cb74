#include "pantallas/mi_voz/tipo_voz.h"

QString tipoVoz(const PerfilVoz&) {
    // The type belongs to the voice profile's own logic, which is not in
    // this tree yet.
    return {};
}
