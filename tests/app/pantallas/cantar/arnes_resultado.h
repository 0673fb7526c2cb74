// What the take result tests share: the demo song imported into a fresh
// library, a recorded take made by sox with its sidecar, a window to open the
// in-window dialogs over, and save dialogs that answer from a queue.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTextDocument>
#include <deque>
#include <memory>
#include <optional>

#include "comun/dialogos.h"
#include "comun/escena.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/dialogo_resultado.h"
#include "paquete/biblioteca.h"
#include "paquete/cancion.h"
#include "soporte/app_qt.h"
#include "soporte/archivos_qt.h"
#include "soporte/dialogos_falsos.h"
#include "soporte/fixtures.h"
#include "soporte/paquete_prueba.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace arnes {

using DialogosFalsos = velisto::prueba::DialogosFalsos;

// The demo song (with backing vocals when `coros`) in a fresh library.
inline Cancion cancion(bool coros = false) {
    const QString dir =
        velisto::prueba::carpetaTemporalQt(coros ? "resultado_lib_c" : "resultado_lib");
    Biblioteca b(dir);
    return b.importar(QString::fromStdString(velisto::prueba::paqueteDemo(coros)));
}

// A take of `segundos` (mono 16-bit 48 kHz, a quiet A4) in the song's take
// folder, named `nombre`; with `sidecar`, that text as its JSON file.
inline QString toma(const Cancion& c, double segundos, const std::optional<QString>& sidecar,
                    const QString& nombre = QStringLiteral("20250102_030405.wav")) {
    const std::string fuente = velisto::prueba::fixture(
        "resultado/toma_" + std::to_string(static_cast<int>(segundos * 1000)) + ".wav",
        "sox -R -n -r 48000 -c 1 -b 16 {} synth " + std::to_string(segundos) +
            " sine 440 gain -18");
    EXPECT_FALSE(fuente.empty());
    QDir().mkpath(c.tomas());
    const QString ruta = QDir(c.tomas()).filePath(nombre);
    QFile::remove(ruta);
    QFile::copy(QString::fromStdString(fuente), ruta);
    const QString json = ruta.left(ruta.size() - 4) + ".json";
    QFile::remove(json);
    if (sidecar) velisto::prueba::escribirBytes(json, sidecar->toUtf8());
    return ruta;
}

// The text a tooltip shows, as Qt renders it.
inline QString textoAyuda(const QString& ayuda) {
    if (!Qt::mightBeRichText(ayuda)) return ayuda;
    QTextDocument d;
    d.setHtml(ayuda);
    return d.toPlainText();
}

class Prueba : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        QApplication& app = velisto::prueba::appQt();
        Escena::aplicar(app, Escena::tema());
        l10n::ponerIdioma(QString("es"));
    }
    void SetUp() override {
        auto d = std::make_unique<DialogosFalsos>();
        dialogos_ = d.get();
        dialogos::instalar(std::move(d));
        ventana_ = std::make_unique<QMainWindow>();
        ventana_->resize(1000, 760);
        ventana_->setCentralWidget(new QWidget);
        ventana_->show();
    }
    void TearDown() override { ventana_.reset(); }

    QWidget* ventana() const { return ventana_->centralWidget(); }

    DialogosFalsos* dialogos_ = nullptr;
    std::unique_ptr<QMainWindow> ventana_;
};

}  // namespace arnes
