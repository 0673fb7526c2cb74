// Opens a party over a data folder's song library, for trying the guest page
// by hand:
//
//   servir_fiesta CARPETA_DE_DATOS [--direccion A]
//
// A stands in for the home-network address the party would find by itself.
// The server binds as the application's does (every IPv4 address), so it is
// also reached at 127.0.0.1. Prints the guest address and the host address,
// one per line, and serves until SIGINT or SIGTERM.

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <exception>

#include "fiesta/fiesta.h"
#include "paquete/biblioteca.h"

namespace {
int tuberia[2];

void alSenal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(tuberia[1], &c, 1);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString carpeta;
    std::optional<QString> direccion;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--direccion") && i + 1 < args.size())
            direccion = args[++i];
        else if (carpeta.isEmpty())
            carpeta = args[i];
        else
            carpeta.clear(), i = args.size();
    }
    if (carpeta.isEmpty()) {
        std::fprintf(stderr, "usage: servir_fiesta CARPETA_DE_DATOS [--direccion A]\n");
        return 2;
    }

    // Signals arrive through a socket pair, so the party stops on the event
    // loop and closes its server cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, tuberia) != 0) return 1;
    QSocketNotifier aviso(tuberia[0], QSocketNotifier::Read);
    QObject::connect(&aviso, &QSocketNotifier::activated, &app, [&] {
        char c;
        [[maybe_unused]] const auto n = ::read(tuberia[0], &c, 1);
        app.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = alSenal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    try {
        Biblioteca biblioteca(carpeta);
        auto canciones = [&biblioteca] {
            std::vector<CancionFiesta> lista;
            for (const Cancion& c : biblioteca.canciones())
                lista.push_back({c.id(), c.titulo(), c.artista()});
            return lista;
        };
        OpcionesFiesta opciones;
        // As in the application: the list is read at the first request and
        // kept (nothing here changes the library; restart to see songs
        // copied in meanwhile).
        opciones.versionCanciones = &Biblioteca::version;
        if (direccion) {
            opciones.buscarIp = [direccion] {
                QPromise<std::optional<QString>> p;
                p.start();
                p.addResult(direccion);
                p.finish();
                return p.future();
            };
        }
        Fiesta fiesta(canciones, std::move(opciones));
        QFuture<void> abierta = fiesta.abrir();
        abierta
            .then(&app,
                  [&fiesta] {
                      std::printf("%s\n%s\n", qPrintable(*fiesta.direccion()),
                                  qPrintable(*fiesta.direccionAnfitrion()));
                      std::fflush(stdout);
                  })
            .onFailed(&app, [&app](const std::exception& e) {
                std::fprintf(stderr, "servir_fiesta: %s\n", e.what());
                app.exit(1);
            });
        const int resultado = app.exec();
        fiesta.dispose();
        return resultado;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "servir_fiesta: %s\n", e.what());
        return 1;
    }
}
