// The settings reader: decoding and the record's type rules, then a save of
// what was read (the encoder must take anything the reader let through).
#include "app/soporte_fuzz.h"
#include "comun/ajustes.h"
#include "comun/errores.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    try {
        const Ajustes a = Ajustes::json(decodificarJson(fuzz::bytes(datos, n), "ajustes.json"));
        (void)codificarJson(a.toJson(), 2);
    } catch (const ErrorVelisto&) {
    }
    return 0;
}
