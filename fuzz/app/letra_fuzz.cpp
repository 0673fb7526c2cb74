// The lyrics reader, then the lyrics written back as the editor saves them.
#include "app/soporte_fuzz.h"
#include "comun/errores.h"
#include "paquete/lectura_json.h"
#include "paquete/letra.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    try {
        const Json v = decodificarJson(fuzz::bytes(datos, n), "letra.json");
        const Letra l = Letra::json(lectura::objeto(v, "letra.json"));
        (void)codificarJson(l.toJson(), -1);
    } catch (const ErrorVelisto&) {
    }
    return 0;
}
