// The start-up of the program as main() runs it, timed from inside: prints
// the milliseconds from the process's start to the first frame, then those
// of a shut-down with the engine playing. Started by the start-up benchmark.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app_velisto.h"
#include "entorno.h"
#include "inicio.h"
#include "l10n/idioma.h"

namespace {

// Milliseconds since this process was started, from the kernel's record.
double msDesdeInicioProceso() {
    std::ifstream stat("/proc/self/stat");
    std::string linea;
    std::getline(stat, linea);
    std::istringstream campos(linea.substr(linea.rfind(')') + 2));
    std::string campo;
    unsigned long long inicio = 0;
    for (int i = 3; i <= 22 && campos >> campo; ++i)
        if (i == 22) inicio = std::stoull(campo);
    timespec ahora{};
    clock_gettime(CLOCK_BOOTTIME, &ahora);
    const double ms = ahora.tv_sec * 1e3 + ahora.tv_nsec / 1e6;
    return ms - inicio * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    auto entorno = std::make_unique<Entorno>(OpcionesEntorno{.audioNulo = true});
    l10n::ponerIdioma(entorno->ajustes().idioma);
    AppVelisto raiz(*entorno, pantallaInicio);
    QElapsedTimer cierre;
    QObject::connect(&raiz, &AppVelisto::primerCuadro, &raiz, [&] {
        std::printf("primer_cuadro_ms %.3f\n", msDesdeInicioProceso());
        std::fflush(stdout);
        Nucleo& n = entorno->nucleo();
        n.reproducir();
        QTimer::singleShot(200, &raiz, [&] {
            cierre.start();
            raiz.close();
        });
    });
    raiz.show();
    const int r = app.exec();
    std::printf("cierre_ms %.3f\n", cierre.nsecsElapsed() / 1e6);
    return r;
}
