// The reference melody reader.
#include "app/soporte_fuzz.h"
#include "comun/errores.h"
#include "paquete/melodia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    try {
        (void)Melodia::json(decodificarJson(fuzz::bytes(datos, n), "melodia.json"));
    } catch (const ErrorVelisto&) {
    }
    return 0;
}
