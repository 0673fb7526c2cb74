// Imports a song package into a song library, as the library screen's import
// does: into the data folder of this user and edition, or into the one given.
//
//   importar_paquete PAQUETE.velisto [CARPETA_DE_DATOS]
//
// Prints the song's folder; on failure prints the error's message and ends
// with status 1.

#include <QString>
#include <cstdio>
#include <exception>

#include "paquete/biblioteca.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: importar_paquete PAQUETE.velisto [CARPETA_DE_DATOS]\n");
        return 2;
    }
    try {
        Biblioteca biblioteca =
            argc == 3 ? Biblioteca(QString::fromLocal8Bit(argv[2])) : Biblioteca::porDefecto();
        const Cancion cancion = biblioteca.importar(QString::fromLocal8Bit(argv[1]));
        std::printf("%s\n", cancion.carpeta().toLocal8Bit().constData());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "importar_paquete: %s\n", e.what());
        return 1;
    }
}
