// The lyrics editor offscreen, with the real core on its null audio device
// playing a song folder made with sox and opusenc: listening from a line,
// nudges, start here, the correction dialog, saving and the leave question.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "comun/archivo_json.h"
#include "comun/aviso.h"
#include "comun/barra_superior.h"
#include "comun/dialogo_escena.h"
#include "pantallas/editor_letra/fila_linea.h"
#include "pantallas/editor_letra/pantalla_editor_letra.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/archivos_qt.h"

using velisto::prueba::esperarHasta;
using velisto::prueba::fixture;
using velisto::prueba::VentanaPrueba;

namespace {

using velisto::prueba::escribirBytes;
using velisto::prueba::leerBytes;

// Builds one line of letra.json. Only the word ends are given: each word starts where the previous
// one ended and the first at `a`, so the words have no gaps. The line's text is the words joined
// by single blanks.
Json linea(double a, double b, std::vector<std::pair<const char*, double>> palabras) {
    Json ps = Json::array();
    std::string texto;
    double t = a;
    for (auto [p, fin] : palabras) {
        ps.push_back({{"inicio", t}, {"fin", fin}, {"palabra", p}, {"notas", {1}}});
        texto += (texto.empty() ? "" : " ") + std::string(p);
        t = fin;
    }
    return {{"inicio", a}, {"fin", b}, {"texto", texto}, {"editada", false}, {"palabras", ps}};
}

// A song folder in the library: 8 s of stems and three lines of lyrics.
// `digestos` replaces the manifest's digest map (a wrong type makes saving
// fail before anything is written).
QString cancionPrueba(VentanaPrueba& v, bool conInstrumental = true,
                      std::optional<Json> digestos = std::nullopt) {
    // The options -R for sox and --serial for opusenc keep the output the same from run to run.
    // Both stems last 8 s, longer than the last lyric line, which ends at 7.5.
    const std::string instrumental =
        fixture("editor_instrumental.opus",
                "sox -R -n -r 48000 -c 2 -b 16 -t wav - synth 8 sine 220 vol 0.3 | "
                "opusenc --quiet --serial 1 - {}");
    const std::string voz =
        fixture("editor_voz.opus",
                "sox -R -n -r 48000 -c 1 -b 16 -t wav - synth 8 sine 330 vol 0.3 | "
                "opusenc --quiet --serial 1 - {}");
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // QString.
    EXPECT_FALSE(instrumental.empty());
    EXPECT_FALSE(voz.empty());
    const QString carpeta = v.entorno->carpetaDatos() + "/canciones/demo-1";
    QDir().mkpath(carpeta);
    // The manifest below names the instrumental in either case, so leaving it out gives a song
    // that can still be opened as a folder but fails when the engine loads it.
    if (conInstrumental)
        QFile::copy(QString::fromStdString(instrumental), carpeta + "/instrumental.opus");
    QFile::copy(QString::fromStdString(voz), carpeta + "/voz.opus");
    Json letra = {{"idioma", "es"},
                  {"modelo", "prueba"},
                  {"editado", false},
                  {"lineas",
                   {linea(0.4, 2.2, {{"uno", 1.0}, {"dos", 1.6}, {"tres", 2.2}}),
                    linea(3.0, 5.0, {{"cuatro", 4.0}, {"cinco", 5.0}}),
                    linea(5.5, 7.5, {{"seis", 6.2}, {"siete", 6.9}, {"ocho", 7.5}})}}};
    // Encoded once and kept, so the digest in the manifest is taken from exactly the bytes that
    // are written.
    const QByteArray bytes = codificarJson(letra, -1);
    escribirBytes(carpeta + "/letra.json", bytes);
    // Only letra.json has a digest by default. A test can pass any JSON value instead, such as a
    // number where a map is expected.
    Json sha = digestos.value_or(
        Json{{"letra.json",
              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString()}});
    Json manifest = {{"formato", "velisto-paquete"},
                     {"version_formato", 1},
                     {"id", "demo-1"},
                     {"titulo", "Canción de prueba"},
                     {"artista", "Nadie"},
                     {"duracion_s", 8.0},
                     {"pistas", {{"instrumental", "instrumental.opus"}, {"voz", "voz.opus"}}},
                     {"sha256", sha}};
    escribirBytes(carpeta + "/manifest.json", codificarJson(manifest, 2));
    return carpeta;
}

// Opens the editor on a fresh song folder and gives the tests its screen, its rows and the visible
// dialog. `p` and `filas` point into the open screen, so they must not be used once it has been
// left; a test that pushes a second screen sets `p` again and looks its rows up anew.
class EditorLetra : public ::testing::Test {
  protected:
    // The arguments go on to cancionPrueba. The rows are collected last, and filas[i] is the row
    // of lyric line i. An ASSERT that fails here ends only this function, not the test that called
    // it.
    void abrir(bool conInstrumental = true, std::optional<Json> digestos = std::nullopt) {
        carpeta = cancionPrueba(v, conInstrumental, std::move(digestos));
        p = v.empujar(new PantallaEditorLetra(Cancion::abrir(carpeta)));
        // The song loads after the first frame.
        ASSERT_TRUE(esperarHasta([&] { return v.entorno->nucleoCreado(); }));
        QCoreApplication::processEvents();
        filas = p->findChildren<FilaLinea*>();
    }
    // Finds a child by object name. A missing one is reported with its name and null is returned,
    // as ASSERT cannot be used in a function with a result.
    template <class W>
    W* en(QWidget* w, const char* nombre) {
        W* r = w->findChild<W*>(QLatin1String(nombre));
        EXPECT_NE(r, nullptr) << nombre;
        return r;
    }
    // Only a visible dialog counts, so one that was closed but still exists as a child is not
    // taken for an open one. Null means that no question or correction is on screen.
    DialogoEscena* dialogo() {
        for (DialogoEscena* d : v.scope->findChildren<DialogoEscena*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
    Nucleo& nucleo() { return v.entorno->nucleo(); }

    // Declared first and so destroyed last, after the members that refer to its widgets and data
    // folder.
    VentanaPrueba v{"editor_letra"};
    QString carpeta;
    PantallaEditorLetra* p = nullptr;
    QList<FilaLinea*> filas;
};

TEST_F(EditorLetra, EscucharDesdeUnaLineaEmpiezaUnSegundoAntes) {
    abrir();
    ASSERT_FALSE(p->error()) << p->error()->toStdString();
    ASSERT_EQ(filas.size(), 3);
    EXPECT_FALSE(nucleo().reproduciendo());  // loading does not start playback
    auto* reproducir = en<QToolButton>(p, "reproducir");
    EXPECT_EQ(reproducir->toolTip(), QStringLiteral("Reproducir"));

    en<QToolButton>(filas[1], "escuchar")->click();
    // Playback starts asynchronously, so the test waits for it before reading the position.
    ASSERT_TRUE(esperarHasta([&] { return p->sonando(); }));
    // The line starts at 3.0, so listening starts at 2.0. The small tolerance is for rounding in
    // the player's position, and the upper limit leaves room for what has played since the click.
    EXPECT_GE(p->posicion(), 2.0 - 1e-3);
    EXPECT_LT(p->posicion(), 3.0);
    EXPECT_EQ(reproducir->toolTip(), QStringLiteral("Pausa"));
    EXPECT_EQ(en<QLabel>(p, "posicion")->text(), QStringLiteral("0:02"));

    // A line that starts at 0.4 s plays from 0.
    en<QToolButton>(filas[0], "escuchar")->click();
    // The position was at least about 2.0 before this click, so a value under 1.0 can only come
    // from the jump back.
    ASSERT_TRUE(esperarHasta([&] { return p->posicion() < 1.0; }));
    EXPECT_GE(p->posicion(), 0.0);

    // The same button pauses while playing; the core and the tooltip must both follow.
    reproducir->click();
    ASSERT_TRUE(esperarHasta([&] { return !p->sonando(); }));
    EXPECT_FALSE(nucleo().reproduciendo());
    EXPECT_EQ(reproducir->toolTip(), QStringLiteral("Reproducir"));
}

TEST_F(EditorLetra, DiezPasosAntesEnNegritaYConGuardar) {
    abrir();
    auto* guardar = en<QPushButton>(p, "guardar");
    // Nothing is unsaved right after opening, so there is nothing to save until the first nudge.
    EXPECT_FALSE(guardar->isEnabled());
    for (int i = 0; i < 10; ++i) en<QToolButton>(filas[1], "antes")->click();
    const Linea& l = p->edicion().linea(1);
    EXPECT_NEAR(l.inicio, 2.0, 1e-9);
    // The first word ended at 4.0 and moves with its line by one second.
    EXPECT_NEAR(l.palabras[0].fin, 3.0, 1e-9);
    EXPECT_TRUE(guardar->isEnabled());
    // A heavier weight marks an edited line; the untouched row above keeps the normal one.
    EXPECT_EQ(en<QLabel>(filas[1], "textoLinea")->font().weight(), QFont::DemiBold);
    EXPECT_EQ(en<QLabel>(filas[0], "textoLinea")->font().weight(), QFont::Normal);
    en<QToolButton>(filas[2], "despues")->click();
    EXPECT_NEAR(p->edicion().linea(2).inicio, 5.6, 1e-9);
}

// Twelve presses took a line to -0.2 s (shown as 0:00) and fifty took one
// before the line above it: the arrows stop at 0 and at the neighbours'
// starts, and are disabled there.
TEST_F(EditorLetra, LasFlechasSeParanEnCeroYEnLasVecinas) {
    abrir();
    auto* antes0 = en<QToolButton>(filas[0], "antes");
    // Four steps use up the 0.4 s. The presses after that meet the bound, and click() does nothing
    // on a button that is already disabled. The exact comparison with 0.0 holds because the start
    // is set to the bound and not left with a rounding remainder.
    for (int i = 0; i < 12; ++i) antes0->click();
    EXPECT_EQ(p->edicion().linea(0).inicio, 0.0);
    EXPECT_FALSE(antes0->isEnabled());
    // The time is the first label in the row.
    EXPECT_EQ(filas[0]->findChildren<QLabel*>()[0]->text(), QStringLiteral("0:00"));

    auto* antes2 = en<QToolButton>(filas[2], "antes");
    // From 5.5 down to the start above at 3.0 there is room for 25 steps, so half of the presses
    // have no effect.
    for (int i = 0; i < 50; ++i) antes2->click();
    EXPECT_DOUBLE_EQ(p->edicion().linea(2).inicio, p->edicion().linea(1).inicio);
    EXPECT_FALSE(antes2->isEnabled());
    EXPECT_FALSE(en<QToolButton>(filas[1], "despues")->isEnabled()) << "its neighbour's start";
    EXPECT_TRUE(en<QToolButton>(filas[1], "antes")->isEnabled());
    en<QToolButton>(filas[1], "antes")->click();
    EXPECT_TRUE(en<QToolButton>(filas[2], "antes")->isEnabled());
}

TEST_F(EditorLetra, EmpiezaAquiTomaLaPosicionDeLaBarra) {
    abrir();
    en<QToolButton>(filas[1], "escuchar")->click();
    // Waits until playback is well past 2.0, where listening began, so that the position taken
    // over differs from that starting point.
    ASSERT_TRUE(esperarHasta([&] { return p->posicion() > 2.3; }));
    en<QToolButton>(p, "reproducir")->click();
    ASSERT_TRUE(esperarHasta([&] { return !p->sonando(); }));
    // The screen's reading settles on the paused position within a frame.
    EXPECT_TRUE(esperarHasta([&] { return p->posicion() == nucleo().posicion(); }));
    // Read after the pause has settled, so the value cannot change between this line and the
    // click, and the start can be compared with it exactly.
    const double pos = p->posicion();
    // Line 1 may start anywhere between lines 0 and 2.
    en<QPushButton>(filas[1], "empiezaAqui")->click();
    const Linea& l = p->edicion().linea(1);
    EXPECT_DOUBLE_EQ(l.inicio, pos);
    // The line keeps its length of 2.0 s and its second word stays 1.0 s after the start.
    EXPECT_NEAR(l.fin, pos + 2.0, 1e-9);
    EXPECT_NEAR(l.palabras[1].inicio, pos + 1.0, 1e-9);
}

TEST_F(EditorLetra, CorregirUnaLineaPorElDialogo) {
    abrir();
    // A click on the text does two things: it chooses the line, which highlights the row, and it
    // opens the correction dialog with the current text.
    QTest::mouseClick(en<QLabel>(filas[1], "textoLinea"), Qt::LeftButton);
    EXPECT_EQ(p->edicion().elegida(), 1);
    EXPECT_EQ(filas[1]->resalte(), QColor::fromRgba(Escena::color::contenedorMasAlto));
    DialogoEscena* d = dialogo();
    ASSERT_NE(d, nullptr);
    auto* campo = en<QLineEdit>(d, "campoLinea");
    EXPECT_EQ(campo->text(), QStringLiteral("cuatro cinco"));
    EXPECT_EQ(campo->width(), 520);
    campo->setText(QStringLiteral("hola que tal"));
    v.foto("editor_letra_corregir.png");
    // Return in the field accepts the dialog, with no need for the button.
    QTest::keyClick(campo, Qt::Key_Return);
    EXPECT_EQ(dialogo(), nullptr);
    const Linea& l = p->edicion().linea(1);
    EXPECT_EQ(l.texto, QStringLiteral("hola que tal"));
    ASSERT_EQ(l.palabras.size(), 3u);
    // Two words became three, so the span of 2.0 s is shared by length: "hola que tal" has 4 + 3 +
    // 3 = 10 letters and "hola" ends at 3.0 + 0.8 = 3.8. The old notes go, as they no longer match
    // the words.
    EXPECT_NEAR(l.palabras[0].fin, 3.0 + 2.0 * 4 / 10, 1e-9);
    EXPECT_TRUE(l.palabras[0].notas.empty());
    EXPECT_EQ(filas[1]->texto(), QStringLiteral("hola que tal"));

    // Cancel, and a tap outside, change nothing.
    QTest::mouseClick(en<QLabel>(filas[0], "textoLinea"), Qt::LeftButton);
    ASSERT_NE(dialogo(), nullptr);
    en<QLineEdit>(dialogo(), "campoLinea")->setText(QStringLiteral("otra cosa"));
    en<QPushButton>(dialogo(), "cancelar")->click();
    EXPECT_EQ(p->edicion().linea(0).texto, QStringLiteral("uno dos tres"));
    QTest::mouseClick(en<QLabel>(filas[0], "textoLinea"), Qt::LeftButton);
    ASSERT_NE(dialogo(), nullptr);
    // The dialog widget reaches beyond its panel, so a point near its corner is a tap outside the
    // panel.
    QTest::mouseClick(dialogo(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(dialogo(), nullptr);
    EXPECT_FALSE(p->edicion().linea(0).editada);
}

TEST_F(EditorLetra, SalirSinCambiosEsInmediato) {
    abrir();
    v.nav->volver();
    // A depth of 1 means only the first screen is left; with the editor open it is 2.
    EXPECT_EQ(v.nav->profundidad(), 1);
    EXPECT_EQ(dialogo(), nullptr);
}

TEST_F(EditorLetra, SalirDescartandoNoEscribeNada) {
    abrir();
    // The raw bytes are kept, so even a rewrite with the same content but another layout would be
    // noticed at the end.
    const QByteArray antes = leerBytes(carpeta + "/letra.json");
    en<QToolButton>(filas[0], "despues")->click();
    // With unsaved changes, going back opens the question and leaves the editor on the stack until
    // it is answered.
    v.nav->volver();
    ASSERT_NE(dialogo(), nullptr);
    // Dismissed: the screen stays with its changes.
    dialogo()->cerrar();
    EXPECT_EQ(v.nav->profundidad(), 2);
    EXPECT_TRUE(p->edicion().cambios());

    // The dismissed question has to come up again on the next attempt to leave.
    v.nav->volver();
    en<QPushButton>(dialogo(), "descartar")->click();
    EXPECT_EQ(v.nav->profundidad(), 1);
    EXPECT_EQ(leerBytes(carpeta + "/letra.json"), antes);
}

TEST_F(EditorLetra, SalirGuardandoEscribeLaLetraYSuDigesto) {
    abrir();
    // One step earlier on the last line, 5.5 to 5.4, which is the value looked for in the file
    // below.
    en<QToolButton>(filas[2], "antes")->click();
    v.nav->volver();
    v.foto("editor_letra_salir.png");
    en<QPushButton>(dialogo(), "guardarSalida")->click();
    EXPECT_EQ(v.nav->profundidad(), 1);

    // Read back from disk, so the checks concern what was written and not what the editor holds in
    // memory.
    const QByteArray bytes = leerBytes(carpeta + "/letra.json");
    const Json letra = Json::parse(bytes.toStdString());
    EXPECT_TRUE(letra["editado"].get<bool>());
    EXPECT_EQ(letra["modelo"], Json("prueba"));  // carried through
    EXPECT_NEAR(letra["lineas"][2]["inicio"].get<double>(), 5.4, 1e-9);
    EXPECT_TRUE(letra["lineas"][2]["editada"].get<bool>());
    // Only the line that was moved is marked; its neighbour keeps `editada` false in the file.
    EXPECT_FALSE(letra["lineas"][1]["editada"].get<bool>());
    const Json manifest = leerJson(carpeta + "/manifest.json");
    // The digest must be renewed together with the lyrics: the old one in the manifest would no
    // longer match the new bytes, and the song would fail its own check.
    EXPECT_EQ(manifest["sha256"]["letra.json"].get<std::string>(),
              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString());
    EXPECT_TRUE(Cancion::abrir(carpeta).comprobar().isEmpty());
    // No temporary file of the atomic write is left behind.
    EXPECT_EQ(QDir(carpeta).entryList(QDir::Files).size(), 4);
}

TEST_F(EditorLetra, ElBotonGuardarAvisaYQuedaSinCambios) {
    abrir();
    en<QToolButton>(filas[0], "antes")->click();
    auto* guardar = en<QPushButton>(p, "guardar");
    guardar->click();
    // Saving clears the unsaved state and the button follows it, while the screen stays open.
    EXPECT_FALSE(guardar->isEnabled());
    ASSERT_NE(Aviso::actual(p), nullptr);
    EXPECT_EQ(Aviso::actual(p)->texto(), QStringLiteral("Letra guardada"));
    // The song is opened again from its folder, so 0.4 - 0.1 = 0.3 comes from the file.
    EXPECT_NEAR(Cancion::abrir(carpeta).letra().lineas[0].inicio, 0.3, 1e-9);
    v.nav->volver();  // nothing unsaved: no question
    EXPECT_EQ(v.nav->profundidad(), 1);
}

TEST_F(EditorLetra, GuardarQueFallaAlSalirSeQuedaYLoDice) {
    // A digest map of the wrong type: the save fails before writing anything.
    abrir(true, Json(5));
    // Taken before the failed save, to show at the end that letra.json was left as it was.
    const QByteArray antes = leerBytes(carpeta + "/letra.json");
    en<QToolButton>(filas[0], "antes")->click();
    v.nav->volver();
    en<QPushButton>(dialogo(), "guardarSalida")->click();
    // A failed save cancels the leaving: the editor stays on the stack with its edits and the save
    // button stays enabled for another try.
    EXPECT_EQ(v.nav->profundidad(), 2);
    EXPECT_TRUE(p->edicion().cambios());
    EXPECT_TRUE(en<QPushButton>(p, "guardar")->isEnabled());
    ASSERT_NE(Aviso::actual(p), nullptr);
    EXPECT_FALSE(Aviso::actual(p)->texto().isEmpty());
    // The wording of the failure is not fixed here, only that there is a message and that it does
    // not claim success.
    EXPECT_NE(Aviso::actual(p)->texto(), QStringLiteral("Letra guardada"));
    EXPECT_EQ(leerBytes(carpeta + "/letra.json"), antes);

    // The save button says the failure the same way.
    en<QPushButton>(p, "guardar")->click();
    EXPECT_TRUE(p->edicion().cambios());
    EXPECT_NE(Aviso::actual(p)->texto(), QStringLiteral("Letra guardada"));
}

TEST_F(EditorLetra, SinInstrumentalMuestraElErrorDelMotor) {
    abrir(false);
    // The engine reports the missing stem while loading, which happens after the screen is shown,
    // so the error has to be waited for.
    ASSERT_TRUE(esperarHasta([&] { return p->error().has_value(); }));
    const QString prefijo = QStringLiteral("No se pudo abrir la canción: ");
    EXPECT_TRUE(p->error()->startsWith(prefijo)) << p->error()->toStdString();
    // Something must follow the prefix: the engine's own reason.
    EXPECT_GT(p->error()->size(), prefijo.size());
    EXPECT_EQ(en<QLabel>(p, "error")->text(), *p->error());
    // isVisibleTo asks whether the label would show if the screen did, so the answer does not
    // depend on the windows above it.
    EXPECT_TRUE(en<QLabel>(p, "error")->isVisibleTo(p));
    v.foto("editor_letra_error.png");
}

TEST_F(EditorLetra, UnCambioDeIdiomaRetraduceLaPantallaAbierta) {
    abrir();
    // The language is shared by the whole process. The texts are therefore copied while it is
    // English and Spanish is put back before they are compared, so a failed check does not leave
    // the other tests in English.
    l10n::ponerIdioma(QStringLiteral("en"));
    v.nav->retraducirTodo();
    const QString guardar = en<QPushButton>(p, "guardar")->text();
    const QString empieza = en<QPushButton>(filas[0], "empiezaAqui")->text();
    const QString tooltip = en<QToolButton>(filas[0], "antes")->toolTip();
    l10n::ponerIdioma(QStringLiteral("es"));
    EXPECT_EQ(guardar, QStringLiteral("Save"));
    EXPECT_NE(empieza, QStringLiteral("Empieza aquí"));
    EXPECT_NE(tooltip, QStringLiteral("Antes (0,1 s)"));
    // Translating back works on the same open screen, without opening it again.
    v.nav->retraducirTodo();
    EXPECT_EQ(en<QPushButton>(p, "guardar")->text(), QStringLiteral("Guardar"));
}

TEST_F(EditorLetra, Captura) {
    abrir();
    en<QToolButton>(filas[1], "escuchar")->click();
    ASSERT_TRUE(esperarHasta([&] { return p->posicion() > 3.1; }));
    en<QToolButton>(p, "reproducir")->click();
    ASSERT_TRUE(esperarHasta([&] { return !p->sonando(); }));
    // Gives the picture an edited line as well, next to the current one and the chosen one.
    en<QToolButton>(filas[2], "antes")->click();
    QTest::mouseClick(en<QLabel>(filas[0], "textoLinea"), Qt::LeftButton);
    en<QPushButton>(dialogo(), "cancelar")->click();
    // The current line, and the chosen one.
    EXPECT_EQ(p->edicion().lineaActual(p->posicion()), 1);
    QTest::qWait(250);  // the highlight's fade
    // The line being sung has a colour of its own, different from the one a chosen line gets.
    EXPECT_EQ(filas[1]->resalte(), QColor::fromRgba(Escena::color::contenedorPrimario));
    v.foto("editor_letra.png");
}

}  // namespace

// The save queues the song for the background upload; a queue file that
// cannot be written is logged and the save still completes (the editor must
// not claim unsaved changes).
TEST_F(EditorLetra, GuardarEncolaYUnaColaQueNoSeEscribeNoLoImpide) {
    abrir();
    const QString cola = v.entorno->carpetaDatos() + "/subidas.json";
    en<QToolButton>(filas[0], "antes")->click();
    en<QPushButton>(p, "guardar")->click();
    // The queue is a file in the data folder, and the in-memory list of pending songs must name
    // this one by its id.
    EXPECT_TRUE(QFile(cola).exists());
    EXPECT_TRUE(v.entorno->subidas().pendientes().contains(Cancion::abrir(carpeta).id()));

    QFile::remove(cola);
    // A folder at that path makes opening it for writing fail whatever the user's permissions are,
    // which a read-only file would not ensure.
    ASSERT_TRUE(QDir().mkpath(cola));  // a folder where the file should be
    // The earlier save left nothing unsaved, so another nudge is needed to enable the save button
    // again.
    en<QToolButton>(filas[0], "antes")->click();
    auto* guardar = en<QPushButton>(p, "guardar");
    guardar->click();
    EXPECT_FALSE(guardar->isEnabled()) << "saved";
    ASSERT_NE(Aviso::actual(p), nullptr);
    EXPECT_EQ(Aviso::actual(p)->texto(), QStringLiteral("Letra guardada"));
    v.nav->volver();
    EXPECT_EQ(v.nav->profundidad(), 1) << "no unsaved changes";
}

// In a window narrower than the field's 520 pixels the correction dialog
// narrows with it: the field and both buttons stay inside the panel.
TEST_F(EditorLetra, ElDialogoDeCorreccionCabeEnUnaVentanaEstrecha) {
    abrir();
    // Resized before the dialog opens, so its width is chosen for the narrow window from the
    // start.
    v.scope->resize(420, 760);
    QTest::mouseClick(en<QLabel>(filas[1], "textoLinea"), Qt::LeftButton);
    DialogoEscena* d = dialogo();
    ASSERT_NE(d, nullptr);
    // Lets pending layout work run before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(d->rect().contains(d->panel()->geometry()));
    for (const char* nombre : {"campoLinea", "cancelar", "aceptar"}) {
        QWidget* w = en<QWidget>(d, nombre);
        ASSERT_NE(w, nullptr);
        // The widgets may sit several levels below the panel, so their origin is first converted
        // to the panel's coordinates.
        EXPECT_TRUE(d->panel()->rect().contains(QRect(w->mapTo(d->panel(), QPoint()), w->size())))
            << nombre;
    }
    v.foto("editor_letra_corregir_estrecha.png");
}

// A damaged letra.json showed "[json.exception.parse_error.101] ..." with the
// full path: the editor names the damaged file in the user's words and
// offers nothing to edit or save.
TEST_F(EditorLetra, UnaLetraDanadaSeDiceConPalabrasDelUsuario) {
    // Not done through abrir(), because the file has to be damaged between making the folder and
    // opening it. The JSON below breaks off inside the `lineas` array, so it cannot be parsed.
    carpeta = cancionPrueba(v);
    escribirBytes(carpeta + "/letra.json", "{\"idioma\": \"es\",\n \"lineas\": [");
    p = v.empujar(new PantallaEditorLetra(Cancion::abrir(carpeta)));
    // No wait is needed here: the lyrics are read when the screen is built, unlike the stems,
    // which load later.
    ASSERT_TRUE(p->error().has_value());
    EXPECT_EQ(*p->error(),
              QStringLiteral("No se pudo abrir la canción: Canción dañada: letra.json"));
    EXPECT_EQ(en<QLabel>(p, "error")->text(), *p->error());
    EXPECT_TRUE(p->findChildren<FilaLinea*>().isEmpty());
    EXPECT_FALSE(en<QPushButton>(p, "guardar")->isEnabled());
}

// A long song title was clipped mid-glyph in the title bar, and so were the
// lines' texts in a narrow window: both are cut with "…" to the width they
// have, and show whole where they fit.
TEST_F(EditorLetra, LoLargoSeCortaConPuntosSuspensivos) {
    abrir();
    auto* barra = p->findChild<BarraSuperior*>();
    ASSERT_NE(barra, nullptr);
    QLabel* titulo = barra->titulo();
    EXPECT_EQ(titulo->text(), QStringLiteral("Letra · Canción de prueba"));

    Cancion c = Cancion::abrir(carpeta);
    // The new title is stored in the song folder, which is why opening the folder again below
    // shows it.
    c.editarDatos(QStringLiteral("Una canción con un título larguísimo que no cabe en la barra"),
                  QStringLiteral("Nadie"));
    // Nothing was edited in this screen, so it closes at once without a question.
    v.nav->volver();
    p = v.empujar(new PantallaEditorLetra(Cancion::abrir(carpeta)));
    // The window shrinks after the screen was pushed, so the title has to be cut again when its
    // width changes and not just once at the start.
    v.scope->resize(480, 760);
    QCoreApplication::processEvents();
    titulo = p->findChild<BarraSuperior*>()->titulo();
    const QString visible = titulo->text();
    // The ellipsis is the single character U+2026, not three dots.
    EXPECT_TRUE(visible.endsWith(QChar(0x2026))) << visible.toStdString();
    EXPECT_TRUE(visible.startsWith(QStringLiteral("Letra · Una ")));
    // The shortened text must fit the label in its own font; otherwise it would still be clipped
    // at the edge.
    EXPECT_LE(titulo->fontMetrics().horizontalAdvance(visible), titulo->width());
    v.foto("editor_letra_titulo_largo.png");

    v.scope->resize(420, 760);
    QCoreApplication::processEvents();
    for (FilaLinea* f : p->findChildren<FilaLinea*>()) {
        auto* l = en<QLabel>(f, "textoLinea");
        SCOPED_TRACE(f->texto().toStdString());
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width());
        // A row shows either its whole text or a beginning of it plus the ellipsis. chopped(1)
        // takes the ellipsis off, so "uno d…" would be compared as "uno d" with the start of "uno
        // dos tres".
        EXPECT_TRUE(l->text() == f->texto() || (l->text().endsWith(QChar(0x2026)) &&
                                                f->texto().startsWith(l->text().chopped(1))));
    }
    // The loop above would also pass if no row were cut, so this makes sure that the width really
    // forces it.
    EXPECT_TRUE(
        en<QLabel>(p->findChildren<FilaLinea*>()[0], "textoLinea")->text().endsWith(QChar(0x2026)))
        << "at this width the lines are cut";
    v.foto("editor_letra_estrecho.png");
}
