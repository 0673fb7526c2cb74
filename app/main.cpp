// The program's entry: start-up in order, then the event loop.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "app_velisto.h"
#include "comun/plataforma.h"
#include "comun/registro.h"
#include "entorno.h"
#include "inicio.h"
#include "l10n/idioma.h"

int main(int argc, char** argv) {
    // The toolkit first, so that platform services work before any view.
    QApplication app(argc, argv);

    // The desktop grants the microphone at once; the answer is not needed here.
    Plataforma::pedirMicrofono([](bool) {});

    // The environment makes the library folder and the processing components.
    std::unique_ptr<Entorno> entorno;
    try {
        entorno = std::make_unique<Entorno>();
    } catch (const std::exception& e) {
        // Without a data folder there is nothing to show: say why and stop.
        registrarFallo("arranque", e.what());
        std::fprintf(stderr, "velisto: %s\n", e.what());
        return 1;
    }

    // The interface language, from the first read of the settings.
    l10n::ponerIdioma(entorno->ajustes().idioma);

    // The automatic update check after 3 s and the upload pass after 20 s,
    // counted from here.
    entorno->programarArranque();

    AppVelisto raiz(*entorno, pantallaInicio);
    raiz.show();
    return app.exec();
}
