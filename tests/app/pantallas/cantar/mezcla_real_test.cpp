// The mix and the clip rendered by the real core: files, lengths, the one
// render per output file, a render outliving its dialog, and delivery.
#include <QPushButton>

#include "arnes_resultado.h"
#include "comun/aviso.h"
#include "comun/dialogo_escena.h"
#include "nucleo/nucleo.h"
#include "pantallas/cantar/controles_efectos.h"
#include "pantallas/cantar/datos_toma.h"
#include "pantallas/cantar/exportar_mezcla.h"
#include "pantallas/cantar/mapa_calor.h"

namespace {

using Datos = DialogoResultado::Datos;

// Length in seconds as sox reports it. With no output it answers -1, which is far from every
// length expected here, so the comparison fails instead of std::stod throwing on an empty string.
double duracion(const QString& ruta) {
    const std::string s = velisto::prueba::salidaDe("sox --i -D '" + ruta.toStdString() + "'");
    return s.empty() ? -1 : std::stod(s);
}

// The song is made once for the suite and shared, so files that one test leaves in its takes
// folder are still there for the next. Tests therefore use a take name of their own or remove the
// old output first.
class MezclaReal : public arnes::Prueba {
  protected:
    static void SetUpTestSuite() {
        Prueba::SetUpTestSuite();
        cancion_ = std::make_unique<Cancion>(arnes::cancion());
    }
    static void TearDownTestSuite() { cancion_.reset(); }

    Datos datos(const QString& toma, std::vector<ResultadoFrase> frases = {}) {
        Resultado r;
        r.total = 5000;
        r.frases = std::move(frases);
        return Datos{r, std::nullopt, std::nullopt, toma, *cancion_, {}, {{1, 3}, {4, 6}}, {}, 1.0};
    }
    // Looks at the exporter rather than at a dialog, so it also covers a render whose dialog has
    // already closed.
    static bool terminadas() { return ExportadorMezcla::pendientes().isFinished(); }

    static std::unique_ptr<Cancion> cancion_;
};
std::unique_ptr<Cancion> MezclaReal::cancion_;

TEST_F(MezclaReal, EscucharMezclaYResponde) {
    const QString toma = arnes::toma(*cancion_, 3, QString(R"({"inicio_cancion_s":1})"));
    std::optional<DialogoResultado::Accion> respuesta;
    bool cerrado = false;
    auto* escena = DialogoResultado::abrir(
        ventana(), datos(toma, {{1.0, 3.0, 0.5, 3, 10}}),
        [&](std::optional<DialogoResultado::Accion> a) {
            // `respuesta` alone could not tell a dialog closed with no action from one still open,
            // so the wait below goes by this flag.
            cerrado = true;
            respuesta = a;
        },
        FuncionesEdicion::pro);
    auto* d = qobject_cast<DialogoResultado*>(escena->contenido());
    d->botonEscuchar()->click();
    // While busy: every button and effect control off, the heat map on.
    EXPECT_TRUE(d->ocupado());
    // These checks run right after the click, before the test waits for anything, so the controls
    // must go off within the click itself. The casts give the list one element type.
    for (QWidget* w :
         {static_cast<QWidget*>(d->botonCerrar()), static_cast<QWidget*>(d->botonClip()),
          static_cast<QWidget*>(d->botonGuardar()), static_cast<QWidget*>(d->botonEscuchar()),
          static_cast<QWidget*>(d->controles())})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(d->mapa()->isEnabled());
    ASSERT_TRUE(velisto::prueba::esperar([&] { return cerrado; }, 30000));
    ASSERT_TRUE(respuesta && respuesta->ruta);
    EXPECT_EQ(*respuesta->ruta, ExportadorMezcla::rutaMezcla(toma));
    EXPECT_TRUE(respuesta->ruta->endsWith("20250102_030405_mezcla.wav"));
    // The mix runs 2.5 s past the take.
    EXPECT_NEAR(duracion(*respuesta->ruta), 3 + 2.5, 0.05);
    // The mix is stereo; the newline is part of what sox prints.
    EXPECT_EQ(velisto::prueba::salidaDe("sox --i -c '" + respuesta->ruta->toStdString() + "'"),
              "2\n");
}

// A take recorded by the engine itself (null device, the song played back
// into the microphone), with the sidecar the core writes: its mix runs 2.5 s
// past it.
TEST_F(MezclaReal, UnaTomaGrabadaPorElMotor) {
    QDir().mkpath(cancion_->tomas());
    const QString toma = QDir(cancion_->tomas()).filePath("20250101_000000.wav");
    // A take left by an earlier run would let the checks below pass on an old file.
    QFile::remove(toma);
    {
        // The loop back into the microphone is set only around the creation of the core and
        // removed at once, so that cores created later in this process do not inherit it.
        setenv("VELISTO_NULO_LAZO", "retardo_ms=20,ganancia=1", 1);
        std::unique_ptr<Nucleo> n = Nucleo::crear(true);
        unsetenv("VELISTO_NULO_LAZO");
        n->cargarPista(0, cancion_->ruta("instrumental.opus"));
        n->cargarPista(1, cancion_->ruta("voz.opus"));
        const Melodia m = cancion_->melodia();
        n->referencia(m.notas, m.frases);
        // The seek comes before the take is armed, which is why the sidecar's start is expected
        // near 1.0 below.
        n->buscar(1.0);
        n->tomaIniciar(1, toma);
        n->reproducir();
        // The take does not count as active as soon as it is asked for, so the test waits for it.
        // Playing from 1.0 until past 2.5 then leaves roughly 1.5 s of recording.
        ASSERT_TRUE(velisto::prueba::esperar([&] { return n->tomaActiva(); }, 10000));
        ASSERT_TRUE(velisto::prueba::esperar([&] { return n->posicion() > 2.5; }, 10000));
        n->tomaParar();
        // Stopping is not immediate either: the core is destroyed only once the take is no longer
        // active, and the file and its sidecar are read after that.
        ASSERT_TRUE(velisto::prueba::esperar([&] { return !n->tomaActiva(); }, 10000));
        n->destruir();
    }
    ASSERT_TRUE(QFileInfo::exists(DatosToma::ruta(toma)));
    EXPECT_NEAR(DatosToma::leer(toma).inicio, 1.0, 0.2);
    std::optional<DialogoResultado::Accion> respuesta;
    DialogoResultado::abrir(
        ventana(), datos(toma), [&](std::optional<DialogoResultado::Accion> a) { respuesta = a; },
        FuncionesEdicion::pro);
    auto* d = ventana()->window()->findChildren<DialogoResultado*>().back();
    d->escuchar();
    // An answer without an action leaves `respuesta` empty, so a failed mix runs into the timeout
    // and the dialog's error is printed.
    ASSERT_TRUE(velisto::prueba::esperar([&] { return respuesta.has_value(); }, 30000))
        << d->error().value_or("").toStdString();
    // The recorded length depends on when the waits above woke up, so the mix is compared with the
    // measured take instead of a fixed number.
    EXPECT_NEAR(duracion(*respuesta->ruta), duracion(toma) + 2.5, 0.05);
}

TEST_F(MezclaReal, DosEscuchasUnArchivoValidoYUnaMezclaQueSobreviveASuDialogo) {
    const QString toma = arnes::toma(*cancion_, 4, std::nullopt);
    const QString mezcla = ExportadorMezcla::rutaMezcla(toma);
    // Takes made without a name share one, so a mix from another test could be here with another
    // length; a 3 s take, for instance, gives 5.5 s and not the 6.5 s expected below.
    QFile::remove(mezcla);
    std::vector<std::optional<DialogoResultado::Accion>> respuestas;
    std::vector<DialogoResultado*> dialogos;
    for (int i = 0; i < 2; ++i) {
        auto* e = DialogoResultado::abrir(
            ventana(), datos(toma),
            [&](std::optional<DialogoResultado::Accion> a) { respuestas.push_back(a); },
            FuncionesEdicion::pro);
        dialogos.push_back(qobject_cast<DialogoResultado*>(e->contenido()));
    }
    // Both dialogs ask for the same output file before either render can be waited for, which is
    // the case of one render per file.
    dialogos[0]->escuchar();
    dialogos[1]->escuchar();
    // The first dialog closes mid-render: its mix is still finished, and
    // its listen does nothing more.
    DialogoEscena::de(dialogos[0])->cerrar();
    ASSERT_TRUE(velisto::prueba::esperar([&] { return terminadas(); }, 30000));
    // The renders being finished does not mean the answers have arrived, so they get a wait of
    // their own. The closed dialog answered first and with no action, which makes it entry 0.
    ASSERT_TRUE(velisto::prueba::esperar([&] { return respuestas.size() == 2; }));
    EXPECT_FALSE(respuestas[0]);
    ASSERT_TRUE(respuestas[1] && respuestas[1]->ruta);
    EXPECT_NEAR(duracion(mezcla), 4 + 2.5, 0.05);
    // Hidden files are listed too, so a leftover temporary whose name starts with a dot would also
    // be found.
    EXPECT_EQ(QDir(cancion_->tomas()).entryList(QStringList{"*.tmp"}, QDir::Hidden | QDir::Files),
              QStringList());
}

TEST_F(MezclaReal, GuardarEntregaDondeSeElige) {
    const QString toma = arnes::toma(*cancion_, 2, std::nullopt, "guardar.wav");
    const QString destino = velisto::prueba::carpetaTemporalQt("resultado_destino") + "/mia.wav";
    DialogoResultado* d = qobject_cast<DialogoResultado*>(
        DialogoResultado::abrir(ventana(), datos(toma), {}, FuncionesEdicion::pro)->contenido());

    // Cancelled: the mix stays in the take folder, nothing else is made.
    d->guardar();
    ASSERT_TRUE(velisto::prueba::esperar([&] { return !d->ocupado(); }, 30000));
    EXPECT_EQ(
        QDir(cancion_->tomas()).entryList(QStringList{"guardar*"}, QDir::Files | QDir::Hidden),
        QStringList({"guardar.wav", "guardar_mezcla.wav"}));
    ASSERT_EQ(dialogos_->nombres.size(), 1u);
    EXPECT_EQ(dialogos_->nombres[0], "Canción de prueba - mi versión.wav");
    EXPECT_EQ(dialogos_->titulos[0], "Guardar");
    EXPECT_EQ(dialogos_->filtros[0], (std::vector<dialogos::Filtro>{{"Audio WAV", "*.wav"}}));
    EXPECT_FALSE(d->error());

    // A path: the file is copied there, and the notice says so.
    velisto::prueba::escribirBytes(destino, "viejo");
    dialogos_->respuestas.push_back(destino);
    d->guardar();
    ASSERT_TRUE(velisto::prueba::esperar([&] { return !d->ocupado() && Aviso::actual(d); }, 30000));
    EXPECT_EQ(velisto::prueba::leerBytes(destino),
              velisto::prueba::leerBytes(ExportadorMezcla::rutaMezcla(toma)));
    EXPECT_EQ(Aviso::actual(d)->texto(), "Guardado en " + destino);

    // An unwritable place: the dialog says why.
    dialogos_->respuestas.push_back("/no/existe/mia.wav");
    d->guardar();
    ASSERT_TRUE(velisto::prueba::esperar([&] { return !d->ocupado() && d->error(); }, 30000));
    EXPECT_TRUE(d->error()->startsWith("No se pudo mezclar: /no/existe/mia.wav"))
        << d->error()->toStdString();

    // A save whose dialog closed mid-render still asks where, and copies.
    QFile::remove(destino);
    dialogos_->respuestas.push_back(destino);
    d->guardar();
    DialogoEscena::de(d)->cerrar();
    ASSERT_TRUE(velisto::prueba::esperar([&] { return QFileInfo::exists(destino); }, 30000));
    // One question per save: cancelled, copied, unwritable and closed mid-render.
    EXPECT_EQ(dialogos_->nombres.size(), 4u);
}

TEST_F(MezclaReal, ClipDeTreintaSegundos) {
    // Sung at 0.8 from 10 s into the song: 40 s of take cover 32 s of song.
    const QString toma =
        arnes::toma(*cancion_, 40, QString(R"({"inicio_cancion_s":10,"tempo":0.8})"), "lenta.wav");
    // The take covers the song from 10 to 42 s, and the twelve phrases run from 12 to 35.5 s, all
    // inside it. Those from the seventh on, starting at 24 s, carry 100 against 10 for the others.
    std::vector<ResultadoFrase> frases;
    for (int i = 0; i < 12; ++i)
        frases.push_back({12.0 + 2 * i, 13.5 + 2 * i, 0.5, 3, i >= 6 ? 100 : 10});
    const QString destino = velisto::prueba::carpetaTemporalQt("resultado_clip") + "/clip.wav";
    dialogos_->respuestas.push_back(destino);
    DialogoResultado* d = qobject_cast<DialogoResultado*>(
        DialogoResultado::abrir(ventana(), datos(toma, frases), {}, FuncionesEdicion::pro)
            ->contenido());
    d->clip();
    ASSERT_TRUE(velisto::prueba::esperar([&] { return QFileInfo::exists(destino); }, 60000));
    EXPECT_FALSE(d->error());
    EXPECT_EQ(dialogos_->nombres.back(), "Canción de prueba - clip.wav");
    // The 40 s take leaves more than enough mix for a full clip, so the length must be 30 s and
    // not whatever remains.
    EXPECT_NEAR(duracion(destino), 30.0, 0.01);
    EXPECT_EQ(velisto::prueba::leerBytes(destino),
              velisto::prueba::leerBytes(ExportadorMezcla::rutaClip(toma)));
}

// The only phrase, at 50 to 52 s, lies far outside a 3 s take that starts at 0, so it cannot place
// the clip. The mix lasts about 5.5 s.
TEST_F(MezclaReal, ClipSinFrasesEmpiezaAlPrincipioDeLaMezcla) {
    const QString toma = arnes::toma(*cancion_, 3, std::nullopt, "corta.wav");
    DialogoResultado* d = qobject_cast<DialogoResultado*>(
        DialogoResultado::abrir(ventana(), datos(toma, {{50, 52, 1, 5, 900}}), {},
                                FuncionesEdicion::pro)
            ->contenido());
    d->clip();  // the save dialog answers none: the clip stays beside the take
    ASSERT_TRUE(velisto::prueba::esperar([&] { return !d->ocupado() && terminadas(); }, 30000));
    // The question about where to save may come after the render has ended, so it is waited for
    // separately.
    ASSERT_TRUE(velisto::prueba::esperar([&] { return dialogos_->nombres.size() == 1; }));
    const QString clip = ExportadorMezcla::rutaClip(toma);
    const QString mezcla = ExportadorMezcla::rutaMezcla(toma);
    // The whole mix (shorter than 30 s), from its first frame.
    EXPECT_NEAR(duracion(clip), duracion(mezcla), 0.001);
    const QByteArray a = velisto::prueba::leerBytes(clip), b = velisto::prueba::leerBytes(mezcla);
    // One second in, past the fade: the same samples as the mix.
    const qsizetype off = 48000 * 4;
    // Makes sure the 64 bytes compared exist, since QByteArray::mid would otherwise return a
    // shorter piece without complaint.
    ASSERT_GT(a.size(), 44 + off + 64);
    // The clip's samples are taken to start after a 44-byte header, while in the mix the `data`
    // chunk is searched for and its 4-byte name and 4-byte size are skipped.
    EXPECT_EQ(a.mid(44 + off, 64), b.mid(b.indexOf("data") + 8 + off, 64));

    // An unwritable place for the clip: noPudoHacerClip with its reason.
    dialogos_->respuestas.push_back("/no/existe/clip.wav");
    d->clip();
    ASSERT_TRUE(velisto::prueba::esperar([&] { return !d->ocupado() && d->error(); }, 30000));
    EXPECT_TRUE(d->error()->startsWith("No se pudo hacer el clip: /no/existe/clip.wav"))
        << d->error()->toStdString();
}

}  // namespace
