// The attempt history, read from its file as at start-up (a reader that
// never fails: what it cannot read is dropped), then what every screen asks
// of it. (Its save syncs the disk: too slow to take at every input.)
#include "app/soporte_fuzz.h"
#include "practica/historial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const QString ruta = fuzz::escribir(QStringLiteral("historial.json"), datos, n);
    Historial h(ruta);
    (void)h.rachaDias();
    for (const Intento& i : h.intentos()) {
        (void)h.mejor(i.cancion);
        (void)h.medalla(i.cancion);
        (void)textoIso(i.fecha);
    }
    for (const auto& [id, t] : h.logros()) (void)textoIso(t);
    return 0;
}
