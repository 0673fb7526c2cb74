// What the library screen's tests share: a fresh data folder and environment
// per test, fixture songs made by the package generator, a window with the
// environment's scope, the navigation stack and the library screen, and fake
// file dialogs and processing jobs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>

#include "comun/aviso.h"
#include "comun/dialogo_escena.h"
#include "comun/dialogos.h"
#include "comun/escena.h"
#include "comun/navegador.h"
#include "comun/ventana.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/biblioteca/pantalla_biblioteca.h"
#include "pantallas/biblioteca/trabajos_biblioteca.h"
#include "practica/historial.h"
#include "practica/intento.h"
#include "soporte/app_qt.h"
#include "soporte/dialogos_falsos.h"
#include "soporte/direcciones_locales.h"
#include "soporte/fixtures.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace arnes {

// A song package made by scripts/hacer_paquete.py, cached by id.
inline QString paquete(const std::string& id, const std::string& titulo,
                       const std::string& artista = {}) {
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    std::string cmd = "python3 '" + script + "' {} --id '" + id + "' --titulo '" + titulo + "'";
    if (!artista.empty()) cmd += " --artista '" + artista + "'";
    // The fixture cache is keyed by the whole command: one id may come with
    // other titles.
    const std::string ruta = velisto::prueba::fixture("biblioteca/" + id + ".velisto", cmd);
    EXPECT_FALSE(ruta.empty()) << "package generator failed for " << id;
    return QString::fromStdString(ruta);
}

using DialogosFalsos = velisto::prueba::DialogosFalsos;

// Processing jobs kept in a list; `procesar` records its call.
class TrabajosFalsos : public TrabajosBiblioteca {
  public:
    struct Llamada {
        QString ruta, titulo;
        std::optional<QString> artista, idioma;
    };
    std::vector<TrabajoVista> lista;
    std::vector<Llamada> llamadas;
    PreguntaIdioma pregunta;

    std::vector<TrabajoVista> trabajos() const override { return lista; }
    void procesar(const QString& ruta, const QString& titulo, const std::optional<QString>& artista,
                  const std::optional<QString>& idioma) override {
        llamadas.push_back({ruta, titulo, artista, idioma});
        lista.push_back({titulo, l10n::tr().arrancandoProcesado(), std::nullopt, std::nullopt});
        Q_EMIT cambiado();
    }
    void quitarTrabajo(int i) override {
        lista.erase(lista.begin() + i);
        Q_EMIT cambiado();
    }
    void ponerPreguntaIdioma(PreguntaIdioma p) override { pregunta = std::move(p); }
};

// A fresh data folder and environment for each test, and the window.
class Prueba : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        QApplication& app = velisto::prueba::appQt();
        Escena::aplicar(app, Escena::tema());
        l10n::ponerIdioma(QString("es"));
    }

    void SetUp() override {
        base = QString::fromStdString(velisto::prueba::carpetaTemporal("biblioteca"));
        qputenv("APPDATA", (base + "/roaming").toUtf8());
        qputenv("LOCALAPPDATA", (base + "/local").toUtf8());
        qunsetenv("VELISTO_USAR_NUBE");
        qunsetenv("VELISTO_PROCESADO");
        auto d = std::make_unique<DialogosFalsos>();
        dialogos_ = d.get();
        dialogos::instalar(std::move(d));
        direcciones = std::make_unique<velisto::prueba::DireccionesLocales>();
        entorno = std::make_unique<Entorno>(OpcionesEntorno{true});
    }

    void TearDown() override {
        ventana.reset();
        dialogos::instalar(nullptr);
    }

    // Imports a fixture package into the library.
    Cancion importar(const std::string& id, const std::string& titulo,
                     const std::string& artista = {}) {
        Cancion c = entorno->biblioteca().importar(paquete(id, titulo, artista));
        // The generator always names an artist; a song without one drops it.
        if (artista.empty()) c.editarDatos(c.titulo(), QString());
        return c;
    }

    // An attempt in the history.
    void intento(const QString& cancion, int total, Instante fecha, Modo modo = Modo::solo,
                 double tempo = 1.0) {
        Intento i;
        i.cancion = cancion;
        i.titulo = cancion;
        i.fecha = fecha;
        i.total = total;
        i.modo = modo;
        i.tempo = tempo;
        entorno->historial().anadir(i, std::nullopt);
    }

    // Shows the window with the library screen at `ancho` x `alto`.
    PantallaBiblioteca* mostrar(int ancho = 1280, int alto = 800) {
        ventana = std::make_unique<QMainWindow>();
        ventana->setObjectName(QString::fromLatin1(Ventana::kNombre));
        auto* scope = new EntornoScope(*entorno);
        nav = new Navegador;
        scope->ponerHijo(nav);
        ventana->setCentralWidget(scope);
        pantalla = new PantallaBiblioteca;
        pantalla->ponerTrabajos(&trabajos);
        nav->raiz(pantalla);
        ventana->resize(ancho, alto);
        ventana->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(ventana.get()));
        asentar();
        return pantalla;
    }

    // Lets deferred deletions, layouts and the grid's first fill run.
    void asentar() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // The dialog open over the window, if any (the last one opened).
    DialogoEscena* dialogo() const {
        auto todos = ventana->findChildren<DialogoEscena*>();
        DialogoEscena* abierto = nullptr;
        for (auto* d : todos)
            if (d->isVisible()) abierto = d;
        return abierto;
    }

    QString avisoActual() const {
        Aviso* a = Aviso::actual(ventana.get());
        return a ? a->texto() : QString();
    }

    // Taps the scrim outside the dialog's panel.
    void tocarFuera(DialogoEscena* d) { QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3)); }

    QString base;
    std::unique_ptr<velisto::prueba::DireccionesLocales> direcciones;
    std::unique_ptr<Entorno> entorno;
    DialogosFalsos* dialogos_ = nullptr;
    TrabajosFalsos trabajos;
    std::unique_ptr<QMainWindow> ventana;
    Navegador* nav = nullptr;
    PantallaBiblioteca* pantalla = nullptr;
};

}  // namespace arnes
