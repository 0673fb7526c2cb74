// A whole import of an arbitrary package file into a library of its own:
// the ZIP entries, their names and sizes, the manifest and the checks. What
// is imported is then listed and its lyrics and melody read, as the library
// screen and the singing screen do.
#include <QDir>
#include <filesystem>

#include "app/soporte_fuzz.h"
#include "comun/errores.h"
#include "paquete/biblioteca.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    static const QString datosBiblioteca = fuzz::carpeta() + QStringLiteral("/datos");
    const QString ruta = fuzz::escribir(QStringLiteral("paquete.velisto"), datos, n);
    LimitesImportacion limites;
    limites.maxEntrada = 8u << 20;
    limites.maxTotal = 16u << 20;
    limites.reservaLibre = 0;
    Biblioteca b(datosBiblioteca, limites);
    try {
        b.importar(ruta);
        for (const Cancion& c : b.canciones()) {
            try {
                (void)c.letra();
                (void)c.melodia();
            } catch (const ErrorVelisto&) {
            }
        }
    } catch (const ErrorVelisto&) {
    }
    // Every input starts from an empty library.
    std::error_code ec;
    std::filesystem::remove_all(datosBiblioteca.toStdString(), ec);
    return 0;
}
