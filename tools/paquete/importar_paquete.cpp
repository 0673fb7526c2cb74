// Imports a song package into a song library, as the library screen's import
// does: into the data folder of this user and edition, or into the one given.
//
//   importar_paquete [--si-vacia] PAQUETE.velisto [CARPETA_DE_DATOS]
//
// With --si-vacia nothing is imported into a library that already has songs
// (the run script's demo song for a new library).
//
// Prints the song's folder; on failure prints the error's message and ends
// with status 1.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "comun/carpetas.h"
#include "paquete/biblioteca.h"

int main(int argc, char** argv) {
    const bool siVacia = argc > 1 && std::strcmp(argv[1], "--si-vacia") == 0;
    if (siVacia) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr,
                     "usage: importar_paquete [--si-vacia] PAQUETE.velisto [CARPETA_DE_DATOS]\n");
        return 2;
    }
    // Paths are decoded with the system's file-name codec; one that does not
    // survive the decoding names a file this program could not open.
    std::optional<QString> rutas[2];
    for (int i = 1; i < argc; ++i) {
        rutas[i - 1] = rutaDelSistema(QByteArray(argv[i]));
        if (!rutas[i - 1]) {
            std::fprintf(stderr,
                         "importar_paquete: %s: not a valid file name in this system's "
                         "encoding; rename it\n",
                         QByteArray(argv[i]).toPercentEncoding("/").constData());
            return 1;
        }
    }
    try {
        Biblioteca biblioteca = argc == 3 ? Biblioteca(*rutas[1]) : Biblioteca::porDefecto();
        if (siVacia && !biblioteca.canciones().empty()) return 0;
        const Cancion cancion = biblioteca.importar(*rutas[0]);
        std::printf("%s\n", QFile::encodeName(cancion.carpeta()).constData());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "importar_paquete: %s\n", e.what());
        return 1;
    }
}
