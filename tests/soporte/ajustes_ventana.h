// A window for the settings and lyrics-editor screens' tests: an environment
// with its own data folder and the real core on its null audio device, the
// scope above a navigation stack, a blank first screen and the theme.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <memory>

#include "comun/escena.h"
#include "comun/navegador.h"
#include "comun/pantalla.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "soporte/app_qt.h"
#include "soporte/direcciones_locales.h"
#include "soporte/fixtures.h"
#include "soporte/puerto_servicio.h"

namespace velisto::prueba {

// Runs the event loop until `listo` holds or `ms` have passed; answers `listo`.
// The default bound is for a loaded machine (a whole suite in parallel, the
// fake servers starting under load); a passing test never waits it out.
inline bool esperarHasta(const std::function<bool()>& listo, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!listo() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return listo();
}

// A phone-microphone receiver stand-in: connected or not.
class ReceptorPrueba : public ReceptorRemoto {
  public:
    bool conectado() const override { return conectadoAhora; }
    QFuture<void> cerrar() override { return QtFuture::makeReadyFuture(); }
    bool conectadoAhora = true;
};

class VentanaPrueba {
  public:
    // `ajustar`, when given, changes the environment's options before it is
    // made (a suite's own server ports, say).
    explicit VentanaPrueba(const std::string& nombre,
                           const std::function<void(OpcionesEntorno&)>& ajustar = {}) {
        QApplication& app = appQt();
        static bool tema = [&app] {
            Escena::aplicar(app, Escena::tema());
            return true;
        }();
        (void)tema;
        l10n::ponerIdioma(QStringLiteral("es"));
        base = QString::fromStdString(carpetaTemporal(nombre));
        setenv("APPDATA", (base + "/roaming").toUtf8().constData(), 1);
        setenv("LOCALAPPDATA", (base + "/local").toUtf8().constData(), 1);
        direcciones = std::make_unique<DireccionesLocales>();
        // Suites that start the processing service run in parallel.
        OpcionesEntorno opciones;
        opciones.audioNulo = true;
        opciones.procesado.puerto = puertoServicioPrueba();
        if (ajustar) ajustar(opciones);
        entorno = std::make_unique<Entorno>(opciones);
        scope = std::make_unique<EntornoScope>(*entorno);
        nav = new Navegador;
        scope->ponerHijo(nav);
        nav->raiz(new Pantalla);
        scope->resize(900, 760);
        scope->show();
    }
    ~VentanaPrueba() {
        scope.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        entorno.reset();
    }

    // Pushes `p` and lets its first frame pass.
    template <class P>
    P* empujar(P* p) {
        nav->empujar(p);
        QCoreApplication::processEvents();
        return p;
    }

    QString rutaAjustes() const { return entorno->carpetaDatos() + "/ajustes.json"; }

    // A picture of the window for people to look at.
    void foto(const QString& nombre) {
        QCoreApplication::processEvents();
        scope->grab().save(carpetaArtefactos() + "/" + nombre);
    }

    QString base;
    std::unique_ptr<DireccionesLocales> direcciones;
    std::unique_ptr<Entorno> entorno;
    std::unique_ptr<EntornoScope> scope;
    Navegador* nav = nullptr;
};

}  // namespace velisto::prueba
