// The root view: first frame and title, language changes reaching every open
// screen, and a close request answered only after the environment closed.
#include "app_velisto.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "comun/aviso.h"
#include "comun/dialogo_escena.h"
#include "comun/funciones_edicion.h"
#include "comun/navegador.h"
#include "comun/pantalla.h"
#include "entorno.h"
#include "inicio.h"
#include "l10n/idioma.h"
#include "pantallas/editor_letra/fila_linea.h"
#include "pantallas/editor_letra/pantalla_editor_letra.h"
#include "pantallas/preparar/pantalla_preparar.h"
#include "soporte/app_qt.h"
#include "soporte/archivos_qt.h"
#include "soporte/direcciones_locales.h"
#include "soporte/fixtures.h"

using velisto::prueba::appQt;

namespace {

class PantallaContada : public Pantalla {
  public:
    int traducciones = 0;
    void retraducir() override { ++traducciones; }
};

// A data folder of the test's own, through APPDATA, and loopback addresses.
struct DatosPropios {
    velisto::prueba::DireccionesLocales direcciones;
    DatosPropios() {
        qputenv("APPDATA", QByteArray::fromStdString(velisto::prueba::carpetaTemporal("raiz")));
    }
    ~DatosPropios() { qunsetenv("APPDATA"); }
};

}  // namespace

TEST(AppVelisto, PrimerCuadroYTitulo) {
    appQt();
    DatosPropios datos;
    Entorno entorno(OpcionesEntorno{.audioNulo = true});
    AppVelisto raiz(entorno, [](Entorno&) { return new PantallaContada; });
    QSignalSpy primer(&raiz, &AppVelisto::primerCuadro);
    raiz.show();
    ASSERT_TRUE(primer.wait(5000));
    EXPECT_EQ(raiz.windowTitle(), funcionesEdicion().nombreApp());
    EXPECT_EQ(raiz.navegador().profundidad(), 1);
}

TEST(AppVelisto, UnCambioDeIdiomaLlegaATodasLasPantallas) {
    appQt();
    DatosPropios datos;
    Entorno entorno(OpcionesEntorno{.audioNulo = true});
    entorno.ajustes().idioma = QStringLiteral("es");
    l10n::ponerIdioma(entorno.ajustes().idioma);
    auto* abajo = new PantallaContada;
    AppVelisto raiz(entorno, [abajo](Entorno&) { return abajo; });
    auto* arriba = new PantallaContada;
    raiz.navegador().empujar(arriba);

    // A change that leaves the language alone re-translates nothing.
    entorno.ajustes().sinCascos = !entorno.ajustes().sinCascos;
    entorno.guardarAjustes();
    EXPECT_EQ(abajo->traducciones, 0);

    entorno.ajustes().idioma = QStringLiteral("en");
    entorno.guardarAjustes();
    EXPECT_EQ(abajo->traducciones, 1);
    EXPECT_EQ(arriba->traducciones, 1);
    EXPECT_EQ(l10n::idiomaPara(raiz.idioma()), QStringLiteral("en"));
    EXPECT_EQ(QLocale().name().left(2), QStringLiteral("en"));
    l10n::ponerIdioma(QStringLiteral("es"));
}

TEST(AppVelisto, LaVentanaSeCierraCuandoElEntornoHaCerrado) {
    appQt();
    DatosPropios datos;
    Entorno entorno(OpcionesEntorno{.audioNulo = true});
    entorno.nucleo();  // an engine that the shut-down must destroy
    ASSERT_TRUE(entorno.nucleoCreado());
    AppVelisto raiz(entorno, [](Entorno&) { return new PantallaContada; });
    raiz.show();
    QSignalSpy cerrando(&entorno, &Entorno::cerrando);
    raiz.close();
    EXPECT_EQ(cerrando.count(), 1);
    EXPECT_TRUE(velisto::prueba::esperar([&] { return !raiz.isVisible(); }));
    EXPECT_TRUE(entorno.cerrado());
}

// Closing the window with unsaved lyrics edits lost them without a word: the
// close asks the editor's leave question first. Dismissing it keeps the
// application open; "Discard" closes without writing; "Save" writes and
// closes; an editor gone while its question is open no longer holds the
// window open for good.
TEST(AppVelisto, CerrarConLetraSinGuardarPreguntaPrimero) {
    appQt();
    const std::string paquete = velisto::prueba::fixture(
        "raiz-editor.velisto",
        "python3 '" VELISTO_FUENTES "/scripts/hacer_paquete.py' --id editor {} >/dev/null");
    ASSERT_FALSE(paquete.empty());
    for (const char* respuesta : {"descartar", "guardarSalida", "editorIdo"}) {
        SCOPED_TRACE(respuesta);
        DatosPropios datos;
        Entorno entorno(OpcionesEntorno{.audioNulo = true});
        const Cancion cancion = entorno.biblioteca().importar(QString::fromStdString(paquete));
        auto leer = [&] {
            QFile f(cancion.ruta(QStringLiteral("letra.json")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray antes = leer();
        AppVelisto raiz(entorno, [](Entorno&) { return new PantallaContada; });
        raiz.show();
        auto* editor = new PantallaEditorLetra(cancion);
        raiz.navegador().empujar(editor);
        ASSERT_TRUE(velisto::prueba::esperar([&] { return entorno.nucleoCreado(); }));
        auto* fila = editor->findChild<FilaLinea*>();
        ASSERT_TRUE(fila);
        fila->findChild<QToolButton*>(QStringLiteral("despues"))->click();
        ASSERT_TRUE(editor->edicion().cambios());
        auto dialogo = [&]() -> DialogoEscena* {
            for (auto* d : raiz.findChildren<DialogoEscena*>())
                if (d->isVisible()) return d;
            return nullptr;
        };

        QSignalSpy cerrando(&entorno, &Entorno::cerrando);
        raiz.close();
        ASSERT_TRUE(dialogo()) << "the leave question";
        EXPECT_TRUE(raiz.isVisible());
        EXPECT_EQ(cerrando.count(), 0);
        // A second close request while it is open asks nothing more.
        raiz.close();
        EXPECT_EQ(raiz.findChildren<DialogoEscena*>().size(), 1);
        // Dismissed: the application stays open with its edits.
        dialogo()->cerrar();
        QCoreApplication::processEvents();
        EXPECT_TRUE(raiz.isVisible());
        EXPECT_EQ(cerrando.count(), 0);
        EXPECT_TRUE(editor->edicion().cambios());

        raiz.close();
        ASSERT_TRUE(dialogo());
        if (QLatin1String(respuesta) == QLatin1String("editorIdo")) {
            // The editor goes while its question is open: the answer still
            // comes, and the close it held goes on.
            QPointer<PantallaEditorLetra> visto(editor);
            raiz.navegador().cerrar(editor);
            ASSERT_TRUE(velisto::prueba::esperar([&] { return !visto; }));
            dialogo()->cerrar();
            EXPECT_TRUE(velisto::prueba::esperar([&] { return !raiz.isVisible(); }));
            EXPECT_TRUE(entorno.cerrado());
            continue;
        }
        dialogo()->findChild<QPushButton*>(QLatin1String(respuesta))->click();
        EXPECT_TRUE(velisto::prueba::esperar([&] { return !raiz.isVisible(); }));
        EXPECT_TRUE(entorno.cerrado());
        if (QLatin1String(respuesta) == QLatin1String("descartar"))
            EXPECT_EQ(leer(), antes);
        else
            EXPECT_NE(leer(), antes);
    }
}

// The real first screen over a library with songs, in this build's edition,
// saved for a person to look at.
TEST(AppVelisto, CapturaDeLaRaizConCanciones) {
    appQt();
    DatosPropios datos;
    Entorno entorno(OpcionesEntorno{.audioNulo = true});
    entorno.ajustes().preparado = true;
    for (const char* titulo : {"Canción de prueba", "La bamba", "Hola"}) {
        const std::string id = std::to_string(std::hash<std::string>{}(titulo) % 100000);
        const std::string paquete = velisto::prueba::fixture(
            "raiz-" + id + ".velisto", "python3 '" VELISTO_FUENTES
                                       "/scripts/hacer_paquete.py' --id c" +
                                           id + " --titulo '" + titulo + "' {} >/dev/null");
        ASSERT_FALSE(paquete.empty());
        entorno.biblioteca().importar(QString::fromStdString(paquete));
    }
    AppVelisto raiz(entorno, pantallaInicio);
    QSignalSpy primer(&raiz, &AppVelisto::primerCuadro);
    raiz.resize(1280, 800);
    raiz.show();
    ASSERT_TRUE(primer.wait(5000));
    QTest::qWait(50);
    const QString ruta = velisto::prueba::carpetaArtefactos() + QStringLiteral("/raiz_") +
                         QStringLiteral(VELISTO_EDICION) + QStringLiteral(".png");
    EXPECT_TRUE(raiz.grab().save(ruta));
    EXPECT_EQ(raiz.navegador().profundidad(), 1);
}

// First start: the library, with the set-up screen in its first-start form
// pushed over it after the first frame; cloud mode pushes nothing.
TEST(AppVelisto, PrimerArranqueEmpujaLaPreparacion) {
    appQt();
    for (const bool nube : {false, true}) {
        SCOPED_TRACE(nube);
        DatosPropios datos;
        if (nube) qputenv("VELISTO_USAR_NUBE", "1");
        Entorno entorno(OpcionesEntorno{.audioNulo = true});
        AppVelisto raiz(entorno, pantallaInicio);
        QSignalSpy primer(&raiz, &AppVelisto::primerCuadro);
        raiz.show();
        ASSERT_TRUE(primer.wait(5000));
        if (nube) {
            QTest::qWait(50);
            EXPECT_EQ(raiz.navegador().profundidad(), 1);
            qunsetenv("VELISTO_USAR_NUBE");
            continue;
        }
        ASSERT_TRUE(velisto::prueba::esperar([&] { return raiz.navegador().profundidad() == 2; }));
        auto* p = qobject_cast<PantallaPreparar*>(raiz.navegador().cima());
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->primeraVez());
        raiz.navegador().volver();
        EXPECT_EQ(raiz.navegador().profundidad(), 1);
        EXPECT_TRUE(entorno.ajustes().preparado);
    }
}

// A damaged settings file once sent the user back to the first-start screen
// with every setting gone and not a word why; a damaged history lost its
// attempts the same way. The root view tells it once the window is up, over
// whatever screen comes first, the first-start screen included, and the
// notice stays above it.
TEST(AppVelisto, LosArchivosDanadosSeAvisanSobreLaPrimeraPantalla) {
    appQt();
    l10n::ponerIdioma(QStringLiteral("es"));
    // Cut short in the second attempt.
    const QByteArray historialEntero =
        R"({"intentos":[{"cancion":"a","fecha":"2026-01-01T10:00:00Z","total":4000},)"
        R"({"cancion":"b","fecha":"2026-01-02T10:00:00Z","total":1}]})";
    const QByteArray historialCortado = historialEntero.left(historialEntero.indexOf("2026-01-02"));
    struct Caso {
        const char* nombre;
        QByteArray ajustes;  // empty: none
        QByteArray historial;
        int profundidad;  // 2: the first-start screen over the library
        std::vector<QString> lineas;
    };
    const auto& t = l10n::tr();
    const std::vector<Caso> casos = {
        {"ajustes", R"({"preparado":true,"dificultad":1.0})", {}, 2, {t.ajustesIlegibles()}},
        {"historial", R"({"preparado":true})", historialCortado, 1, {t.historialRecuperado(1)}},
        {"ambos", "[]", historialCortado, 2, {t.ajustesIlegibles(), t.historialRecuperado(1)}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        DatosPropios datos;
        Entorno entorno(OpcionesEntorno{.audioNulo = true});
        if (!c.ajustes.isEmpty())
            velisto::prueba::escribirBytes(entorno.carpetaDatos() + "/ajustes.json", c.ajustes);
        if (!c.historial.isEmpty())
            velisto::prueba::escribirBytes(entorno.carpetaDatos() + "/historial.json", c.historial);
        AppVelisto raiz(entorno, pantallaInicio);
        QSignalSpy primer(&raiz, &AppVelisto::primerCuadro);
        raiz.resize(1280, 800);
        raiz.show();
        ASSERT_TRUE(primer.wait(5000));
        ASSERT_TRUE(velisto::prueba::esperar(
            [&] { return raiz.navegador().profundidad() == c.profundidad; }));
        Aviso* aviso = nullptr;
        ASSERT_TRUE(velisto::prueba::esperar([&] { return (aviso = Aviso::actual(&raiz)); }));
        QStringList lineas;
        for (const QString& l : c.lineas) lineas << l;
        EXPECT_EQ(aviso->texto(), lineas.join('\n'));
        QTest::qWait(50);
        EXPECT_TRUE(aviso->isVisible());
        // Above every screen: the last widget in the window's stacking order.
        QWidget* arriba = nullptr;
        for (QObject* o : raiz.children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible()) arriba = w;
        EXPECT_EQ(arriba, aviso);
        EXPECT_TRUE(raiz.grab().save(velisto::prueba::carpetaArtefactos() + "/raiz_aviso_" +
                                     c.nombre + ".png"));
        EXPECT_TRUE(entorno.tomarAvisos().empty()) << "told once";
    }
}
