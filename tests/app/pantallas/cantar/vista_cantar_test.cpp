// The singing screen's layout and controls over the state, with a scripted
// engine: the enabled rules, the sliders (only the user's moves act), the
// key, headphone-free singing, the voice and mode menus, the take list and
// screenshots.
#include "pantallas/cantar/vista_cantar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "comun/aviso.h"
#include "comun/barra_superior.h"
#include "comun/boton_escena.h"
#include "comun/dialogo_escena.h"
#include "comun/errores.h"
#include "comun/escena.h"
#include "comun/pantalla.h"
#include "comun/texto_degradado.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/barra_tiempo.h"
#include "pantallas/cantar/boton_play.h"
#include "pantallas/cantar/chip_conmutable.h"
#include "pantallas/cantar/control_deslizador.h"
#include "pantallas/cantar/dialogo_frases.h"
#include "pantallas/cantar/dialogo_nombres.h"
#include "pantallas/cantar/dialogo_tomas.h"
#include "pantallas/cantar/escenario_cantar.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/ganchos_cantar.h"
#include "pantallas/cantar/guia_tono.h"
#include "pantallas/cantar/mando_tono.h"
#include "pantallas/cantar/menu_modo.h"
#include "pantallas/cantar/menu_voz.h"
#include "pantallas/cantar/panel_controles.h"
#include "pantallas/cantar/vista_letra.h"
#include "practica/historial.h"
#include "soporte/app_qt.h"
#include "soporte/archivos_qt.h"
#include "soporte/motor_guion.h"

namespace {

using namespace velisto::prueba;

// A song of 60 s: 8 phrases of 4 notes each from 2 s on, every third note
// golden, and 8 lyrics lines, one per phrase.
QString cancionPrueba(const QString& raiz, bool sinNotas = false) {
    // Only three JSON files are written. The audio names in the manifest stay mere names, since
    // playback goes through the scripted engine. The "&" in the title and the null artist are
    // there so tests can see how the view copes with them.
    const QString carpeta = raiz + "/cancion";
    escribirBytes(
        carpeta + "/manifest.json",
        R"({"formato":"velisto-paquete","version_formato":1,"id":"demo","titulo":"Demo & Co","artista":null,"duracion_s":60,"pistas":{"instrumental":"instrumental.opus","voz":"voz.opus"},"sha256":{}})");
    QString notas, frases, lineas;
    for (int f = 0; f < 8; ++f) {
        // Phrases start every 7 s and last 5 s, which leaves 2 s of silence between them: phrase 0
        // runs from 2 to 7, phrase 1 from 9 to 14, phrase 7 from 51 to 56. Tests that practise a
        // phrase pick their positions from these times.
        const double t0 = 2 + f * 7;
        frases += QStringLiteral("%1{\"inicio\":%2,\"fin\":%3,\"linea\":%4}")
                      .arg(f ? "," : "")
                      .arg(t0)
                      .arg(t0 + 5)
                      .arg(f);
        // Declared inside the loop so each line gets its own word list, which is why the comma
        // below can depend on n alone.
        QString palabras;
        for (int n = 0; n < 4; ++n) {
            // Notes start 1.25 s apart and last 1 s, so the fourth runs from t0 + 3.75 to t0 +
            // 4.75 and still ends inside its phrase.
            const double a = t0 + n * 1.25;
            // Without notes the phrases and the lyrics stay as they are. With them, the pitches
            // stay between 57 and 66: phrase 0 gets 57, 59, 61 and 63, and phrase 1 starts at 60.
            // Its golden notes are n = 0 and n = 3, because the running index f * 4 + n must
            // divide by 3.
            if (!sinNotas)
                notas += QStringLiteral(
                             "%1{\"inicio\":%2,\"fin\":%3,\"midi\":%4,\"confianza\":0.9,"
                             "\"dorada\":%5}")
                             .arg(notas.isEmpty() ? "" : ",")
                             .arg(a)
                             .arg(a + 1.0)
                             .arg(57 + (f * 3 + n * 2) % 10)
                             .arg((f * 4 + n) % 3 == 0 ? "true" : "false");
            palabras += QStringLiteral("%1{\"inicio\":%2,\"fin\":%3,\"palabra\":\"pal%4\"}")
                            .arg(n ? "," : "")
                            .arg(a)
                            .arg(a + 1.0)
                            .arg(n);
        }
        lineas += QStringLiteral(
                      "%1{\"inicio\":%2,\"fin\":%3,\"texto\":\"pal0 pal1 pal2 pal3\","
                      "\"palabras\":[%4]}")
                      .arg(f ? "," : "")
                      .arg(t0)
                      .arg(t0 + 5)
                      .arg(palabras);
    }
    escribirBytes(carpeta + "/melodia.json",
                  QStringLiteral("{\"curva\":{\"inicio\":0,\"paso\":0.01,\"cents\":[]},"
                                 "\"afinacion_cents\":0,\"notas\":[%1],\"frases\":[%2]}")
                      .arg(notas, frases)
                      .toUtf8());
    escribirBytes(carpeta + "/letra.json",
                  QStringLiteral("{\"idioma\":\"es\",\"lineas\":[%1]}").arg(lineas).toUtf8());
    // The folder is handed to Cancion::abrir. A second call with the same root writes the same
    // files again.
    return carpeta;
}

// A party turn with fixed answers that drops whatever is noted to it. Its mere presence puts the
// state in a party turn, since abrir() passes either its address or null.
class TurnoFalso : public TurnoCantar {
  public:
    QString nombre() const override { return QStringLiteral("Eva"); }
    VozRapida voz() const override { return VozRapida::original; }
    int ajuste() const override { return 0; }
    // The listener is dropped, so no order ever arrives. The returned function has an empty body
    // rather than being empty itself: calling an empty std::function would throw.
    std::function<void()> escucharOrdenes(std::function<void(OrdenTurno)>) override {
        return [] {};
    }
    void anotar(const QString&, const QString&, int) override {}
    int puesto(const QString&, int) const override { return 0; }
};

// Holds the engine, the history and the settings that the state refers to, and builds the window
// in abrir() rather than in SetUp(), so that a test can first change the settings or choose the
// edition.
struct Cantar : ::testing::Test {
    QString raiz = carpetaTemporalQt("vista_cantar");
    MotorGuion motor;
    std::unique_ptr<Historial> hist = Historial::en(raiz);
    Ajustes ajustes;
    // Empty means not calibrated. State and view read it through lambdas, so a value set after
    // abrir() counts from the next read.
    std::optional<double> latencia;
    // Counts the saves of the settings that succeeded. Keys are stored in the history instead and
    // do not show up here.
    int guardados = 0;
    bool guardadoFalla = false;
    std::unique_ptr<QWidget> ventana;
    // This pointer, the bar and the view are owned by the window through Qt's parent tree. They
    // dangle as soon as the window is reset.
    Pantalla* pantalla = nullptr;
    BarraSuperior* barra = nullptr;
    std::unique_ptr<EstadoCantar> estado;
    VistaCantar* vista = nullptr;
    TurnoFalso turno;
    // Each finished take lands here through alTerminarToma, with the start and end the state
    // worked out for it.
    std::vector<FinToma> fines;

    void SetUp() override {
        // The static makes the theme apply once per process, before the first window is built,
        // however many tests run.
        static bool tema = [] {
            Escena::aplicar(appQt(), Escena::tema());
            return true;
        }();
        (void)tema;
    }
    // The hooks are static and hold lambdas that capture a test's locals, so they are cleared
    // before another test can call them. The window goes before the state because the view inside
    // it holds a reference to the state. The view pointer is cleared first, so a late rebuild
    // request finds null and does nothing.
    void TearDown() override {
        GanchosCantar::abrirMiVoz = nullptr;
        GanchosCantar::verToma = nullptr;
        vista = nullptr;
        ventana.reset();
        estado.reset();
    }

    // Builds everything in the order the pieces depend on each other: window and bar, then the
    // state with its song loaded, then the view over both. The defaults give the pro edition, no
    // party turn and a song with notes.
    void abrir(const FuncionesEdicion& f = FuncionesEdicion::pro, bool fiesta = false,
               bool sinNotas = false) {
        // Matches duracion_s in the manifest, so engine and song agree on where the end is.
        motor.dur = 60;
        ventana = std::make_unique<QWidget>();
        ventana->resize(1280, 800);
        auto* capa = new QVBoxLayout(ventana.get());
        capa->setContentsMargins(0, 0, 0, 0);
        pantalla = new Pantalla;
        capa->addWidget(pantalla);
        auto* cp = new QVBoxLayout(pantalla);
        cp->setContentsMargins(0, 0, 0, 0);
        cp->setSpacing(0);
        barra = new BarraSuperior(pantalla);
        cp->addWidget(barra);
        EntornoCantar ec;
        ec.aviso = [this](const QString& s) { Aviso::mostrar(pantalla, s); };
        // The state can ask for a rebuild while it starts and loads, when the view does not exist
        // yet, hence the check.
        ec.reconstruir = [this] {
            if (vista) vista->actualizar();
        };
        ec.latencia = [this] { return latencia; };
        estado = std::make_unique<EstadoCantar>(Cancion::abrir(cancionPrueba(raiz, sinNotas)),
                                                motor, *hist, ajustes, std::move(ec),
                                                fiesta ? &turno : nullptr, f.dificultadExperto);
        // Set before the state starts, so no take can end unheard.
        estado->alTerminarToma = [this](const FinToma& fin) { fines.push_back(fin); };
        estado->iniciar();
        estado->cargarCancion();
        ASSERT_FALSE(estado->error) << estado->error->toStdString();
        AjustesVista av;
        av.ajustes = &ajustes;
        // Throws before counting, so a failed save leaves guardados as it was.
        av.guardar = [this] {
            if (guardadoFalla) throw ErrorArchivo(QStringLiteral("disco lleno"), raiz);
            ++guardados;
        };
        av.latencia = [this] { return latencia; };
        vista = new VistaCantar(*estado, *pantalla, *barra, std::move(av), f);
        // The stretch of 1 gives the view all the height the bar leaves. Adding it to the layout
        // also makes it a child of the screen.
        cp->addWidget(vista, 1);
        ventana->show();
        // Lets the pending show and layout events run, so geometry and visibility can be read
        // right after abrir().
        QTest::qWait(0);
    }

    // One displayed frame with the engine at `pos`.
    void cuadro(double pos, std::vector<Trama> tramas = {}) {
        // The position and the frames must be in place before the tick, which is when the state
        // reads the engine. An empty list queues nothing, so a frame without microphone data
        // differs from one with an empty batch.
        motor.pos = pos;
        if (!tramas.empty()) motor.tramas.push_back(std::move(tramas));
        estado->tick();
    }

    PanelControles& panel() { return *vista->panel(); }

    void foto(const QString& nombre) {
        // The short wait gives pending repaints time to land before the grab. A picture that can't
        // be written fails the test.
        QTest::qWait(20);
        const QString ruta = carpetaArtefactos() + "/cantar_" + nombre + ".png";
        EXPECT_TRUE(ventana->grab().save(ruta)) << ruta.toStdString();
    }
};

TEST_F(Cantar, TablaDeHabilitados) {
    abrir();
    PanelControles& p = panel();
    struct Fila {
        const char* estado;
        std::function<void()> preparar;
        // Despite its name this is the expected isEnabled() value: true in the idle row, where
        // these controls can be used, and false during a take or a practice pass.
        bool bloqueados;  // headphone-free, voice menu, difficulty, key, practise
        bool modo;
    };
    // The rows build on each other and their order matters: the second starts a take, and the
    // third starts practising with that take still under way. The mode menu is the one control
    // that tells the last two apart.
    const Fila filas[] = {
        {"reposo", [] {}, true, true},
        {"toma",
         [&] {
             p.cantar()->click();
             cuadro(1.0);
         },
         false, false},
        {"pasada",
         [&] {
             estado->practicar(1);
             cuadro(9.0);
         },
         false, true},
    };
    for (const auto& f : filas) {
        f.preparar();
        // The rows act partly on the state directly, so the view is refreshed by hand before its
        // controls are read.
        vista->actualizar();
        SCOPED_TRACE(f.estado);
        EXPECT_EQ(p.sinCascos()->isEnabled(), f.bloqueados);
        EXPECT_EQ(p.voz()->cara()->isEnabled(), f.bloqueados);
        EXPECT_EQ(p.dificultad()->isEnabled(), f.bloqueados);
        EXPECT_EQ(p.tono()->deslizador()->isEnabled(), f.bloqueados);
        EXPECT_EQ(vista->practicar()->isEnabled(), f.bloqueados);
        EXPECT_EQ(vista->modo()->isEnabled(), f.modo);
        // Always enabled.
        EXPECT_TRUE(p.play()->isEnabled());
        EXPECT_TRUE(vista->tiempo()->isEnabled());
        EXPECT_TRUE(p.salvavidas()->isEnabled());
        EXPECT_TRUE(p.vozOriginal()->isEnabled());
        EXPECT_TRUE(p.velocidad()->isEnabled());
        EXPECT_TRUE(vista->tomas()->isEnabled());
    }
    // The main action in its three forms.
    EXPECT_TRUE(p.salir()->isVisible());
    EXPECT_FALSE(p.parar()->isVisible());
    estado->salirPractica();
    vista->actualizar();
    EXPECT_TRUE(p.cantar()->isVisible());
    EXPECT_EQ(p.cantar()->text(), l10n::tr().cantar());
    p.cantar()->click();
    cuadro(2.0);
    EXPECT_TRUE(p.parar()->isVisible());
    EXPECT_TRUE(vista->escenario()->puntos()->isVisible());
}

TEST_F(Cantar, EscuchandoYCancionFallida) {
    abrir();
    const auto& t = l10n::tr();
    // Listening is set on the state rather than through the take list, and no file is written at
    // this path.
    estado->escuchar(raiz + "/cancion/tomas/20240307_204501.wav");
    vista->actualizar();
    EXPECT_TRUE(vista->volver()->isVisible());
    EXPECT_EQ(barra->titulo()->text(), t.tuToma("Demo & Co"));
    EXPECT_TRUE(panel().play()->isVisible());
    // The list names its element type because the controls have different classes, from which no
    // common type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{panel().cantar(), panel().salvavidas(),
                                                      panel().dificultad(), panel().tono()})
        EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(vista->escenario()->isVisible());
    EXPECT_TRUE(vista->tiempo()->isVisible());
    foto("escuchando");
    motor.registro.clear();
    vista->volver()->click();
    EXPECT_FALSE(estado->escuchando);
    EXPECT_TRUE(vista->escenario()->isVisible());
    // The raw "&" must come back as it stands in the manifest, neither escaped nor doubled.
    EXPECT_EQ(barra->titulo()->text(), "Demo & Co");
}

TEST_F(Cantar, EdicionFiesta) {
    abrir(FuncionesEdicion::party);
    // Controls this edition lacks are null, not hidden, so code that reaches for the speed or the
    // practise button must check the pointer first.
    EXPECT_EQ(panel().velocidad(), nullptr);
    EXPECT_EQ(panel().dificultad()->count(), 2);
    EXPECT_EQ(vista->practicar(), nullptr);
    EXPECT_EQ(panel().tono()->tipo(), ControlTono::sencillo);
    // The simple key control: each press stores; the ends disable.
    panel().tono()->mas()->click();
    // A press has no drag to wait for, so the key is in the history at once, under the id from the
    // manifest.
    EXPECT_EQ(hist->tono("demo"), 1);
    // The press left the key at 1, so five rounds reach 6 and the last three ask for 7 and are
    // held at 6. The limit holds in the other direction too: -9 becomes -6.
    for (int i = 0; i < 8; ++i) vista->ponerTono(estado->tono + 1);
    EXPECT_EQ(estado->tono, 6);
    EXPECT_FALSE(panel().tono()->mas()->isEnabled());
    EXPECT_TRUE(panel().tono()->menos()->isEnabled());
    vista->ponerTono(-9);
    EXPECT_EQ(estado->tono, -6);
    EXPECT_FALSE(panel().tono()->menos()->isEnabled());
    // No own-voice entry in this edition.
    EXPECT_EQ(panel().voz()->menu()->actions().size(), 3);
    foto("panel_fiesta");
}

TEST_F(Cantar, LosReconstruidosNoBuscanNiCambianElTono) {
    abrir();
    // The key is set before the log is cleared, so the engine calls this causes are not taken for
    // calls made by the frames.
    vista->ponerTono(2, false);
    motor.registro.clear();
    motor.sonando = true;
    // Two seconds of playback at 60 frames per second, from 10 s to just under 12 s. Each frame
    // refreshes the controls, and a slider that took its own refresh for a user's move would show
    // up as an engine call or a save below.
    for (int i = 0; i < 120; ++i) cuadro(10 + i / 60.0, {Trama{10 + i / 60.0, 60, true, true, 0}});
    EXPECT_TRUE(motor.llamadas("buscar").empty());
    EXPECT_TRUE(motor.llamadas("tono").empty());
    EXPECT_TRUE(motor.llamadas("tempo").empty());
    EXPECT_TRUE(motor.llamadas("ganancia").empty());
    EXPECT_EQ(guardados, 0);
    // The slider counts from 0 while the key runs from -6, so its value is the key plus 6 and key
    // 2 shows as 8.
    EXPECT_EQ(panel().tono()->deslizador()->deslizador()->value(), 8);
}

TEST_F(Cantar, ArrastrarElTonoGuardaUnaVezAlSoltar) {
    abrir();
    QSlider* s = panel().tono()->deslizador()->deslizador();
    EXPECT_EQ(s->value(), 6);  // key 0
    motor.registro.clear();
    // With the slider held down, setSliderPosition() behaves as a drag and reports moves, which a
    // plain setValue() would not do in the same way.
    s->setSliderDown(true);
    for (int p = 7; p <= 10; ++p) {
        s->setSliderPosition(p);
        EXPECT_EQ(hist->tono("demo"), 0) << "stored while dragging";
    }
    // Positions 7 to 10 are keys 1 to 4, and each one reaches the engine so the singer hears the
    // change while dragging. Only the release writes to the history.
    EXPECT_EQ(motor.llamadas("tono").size(), 4u);
    EXPECT_EQ(estado->tono, 4);
    s->setSliderDown(false);
    EXPECT_EQ(hist->tono("demo"), 4);
    EXPECT_EQ(panel().tono()->deslizador()->rotulo()->text(), l10n::tr().tono() + ": +4");
    EXPECT_EQ(panel().voz()->cara()->text(), l10n::tr().vozTono("+4"));
    // The song's key from the voice menu stores 0, which drops the entry.
    panel().voz()->menu()->actions().front()->trigger();
    EXPECT_EQ(hist->tono("demo"), 0);
    EXPECT_TRUE(hist->tonos().empty());
    EXPECT_EQ(panel().voz()->cara()->text(), l10n::tr().vozTono(l10n::tr().tonoOriginalCorto()));
}

TEST_F(Cantar, EnUnTurnoDeFiestaElTonoNoSeGuarda) {
    abrir(FuncionesEdicion::pro, true);
    // The key still changes in the state and the engine. Only the history is left alone, and it
    // answers 0 for a song with no entry.
    vista->ponerTono(3);
    EXPECT_EQ(estado->tono, 3);
    EXPECT_EQ(motor.llamadas("tono").back(), "tono 3");
    EXPECT_EQ(hist->tono("demo"), 0);
}

TEST_F(Cantar, VelocidadYVozDuranteLaPractica) {
    abrir();
    estado->practicar(0);
    cuadro(1.0);
    // Depending on how far the start has got, the take may be only asked for or already running.
    // Either way the speed must stay usable.
    ASSERT_TRUE(estado->tomaPedida || estado->tomaActiva);
    QSlider* v = panel().velocidad()->deslizador();
    ASSERT_TRUE(v->isEnabled());
    motor.registro.clear();
    // An action counts as the user's move, and one step is 0.05, so the speed goes from 1 to 0.95
    // in a single engine call.
    v->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(motor.llamadas("tempo"), std::vector<std::string>{"tempo 0.95"});
    EXPECT_DOUBLE_EQ(estado->tempo, 0.95);
    EXPECT_EQ(panel().velocidad()->rotulo()->text(), l10n::tr().velocidad() + ": 95 %");
    // The voice level: every move sends the gain, the release stores it.
    QSlider* voz = panel().vozOriginal()->deslizador();
    voz->setSliderDown(true);
    // The slider works in thousandths, so 500 is a gain of 0.5. The number in "ganancia 1" picks
    // out the calls for the voice.
    voz->setSliderPosition(500);
    EXPECT_EQ(motor.llamadas("ganancia 1").back(), "ganancia 1 0.5");
    EXPECT_EQ(guardados, 0);
    voz->setSliderDown(false);
    EXPECT_EQ(guardados, 1);
    EXPECT_DOUBLE_EQ(ajustes.vozOriginal, 0.5);
    EXPECT_DOUBLE_EQ(estado->gVoz, 0.5);
}

// The practice band lay over the guide's top rows and hid a bar there:
// while it shows, the guide draws below it.
TEST_F(Cantar, LaBandaDePracticaNoTapaLaGuia) {
    abrir();
    ventana->show();
    EscenarioCantar& esc = *vista->escenario();
    // Measured before practising, to check at the end that the guide returns to exactly this row.
    const int arriba = esc.guia()->geometry().top();
    estado->practicar(7);
    // Phrase 7 runs from 51 to 56 s, so this frame falls inside it.
    cuadro(53.0);
    ASSERT_NE(esc.banda(), nullptr);
    EXPECT_GE(esc.guia()->geometry().top(), esc.banda()->geometry().bottom());
    EXPECT_GT(esc.guia()->height(), 0);
    foto("practica");
    estado->salirPractica();
    // The band exists only while practising, so its pointer must not be kept across
    // salirPractica().
    EXPECT_EQ(esc.banda(), nullptr);
    EXPECT_EQ(esc.guia()->geometry().top(), arriba);
}

TEST_F(Cantar, PlayCercaDelFinyBarraDeTiempoDuranteUnaToma) {
    abrir();
    // With 0.04 s left, playing on would stop almost at once, so play starts the song again. The
    // seek must come before the play, and comparing the whole log checks that order too.
    motor.pos = 59.96;
    cuadro(59.96);
    motor.registro.clear();
    panel().play()->click();
    EXPECT_EQ(motor.registro, (std::vector<std::string>{"buscar 0", "reproducir"}));
    cuadro(0.0);
    panel().play()->click();  // pause
    cuadro(30.0);
    motor.registro.clear();
    panel().play()->click();  // resumes where it stopped
    EXPECT_EQ(motor.registro, std::vector<std::string>{"reproducir"});

    // A drag of the time bar during a take seeks, empties the frames and
    // ends the take, whose end is where it was last seen running.
    panel().cantar()->click();
    // The take was asked for at 30 s but starts at 30.5, the first position ticked after the
    // press. The next frame moves its last running position on to 31.
    cuadro(30.5, {Trama{30.4, 60, true, true, 0}});
    cuadro(31.0);
    ASSERT_TRUE(estado->tomaActiva);
    QSlider* s = vista->tiempo()->deslizador();
    s->setSliderDown(true);
    // The time bar works in milliseconds, so 10000 is the 10 s the engine is sent to.
    s->setSliderPosition(10000);
    s->setSliderDown(false);
    EXPECT_EQ(motor.llamadas("buscar").back(), "buscar 10");
    EXPECT_TRUE(estado->tramas.empty());
    // One frame at the new position and a turn of the event loop pass before the end is checked.
    // The take must close at 31 and not at 10, which would put its end before its start.
    cuadro(10.0);
    QTest::qWait(0);
    EXPECT_FALSE(estado->tomaActiva);
    ASSERT_EQ(fines.size(), 1u);
    EXPECT_DOUBLE_EQ(fines[0].inicio, 30.5);
    EXPECT_DOUBLE_EQ(fines[0].fin, 31.0);
}

// A click on a slider's groove went a page towards the click (a click at
// the start of the time bar went to 0:03 when playing at 0:08): it puts the
// handle at the click.
TEST_F(Cantar, UnClicEnLaPistaDeUnDeslizadorVaAlClic) {
    abrir();
    ventana->show();
    // The clicks are aimed by the slider's real width, which is settled only once the window is on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana.get()));
    cuadro(30.0);
    // Clicks at a fraction of the slider's width, halfway down its height.
    const auto clic = [](QSlider* s, double fraccion) {
        QTest::mouseClick(s, Qt::LeftButton, {},
                          QPoint(int(std::lround(s->width() * fraccion)), s->height() / 2));
    };
    motor.registro.clear();
    clic(vista->tiempo()->deslizador(), 0.1);
    const auto b = motor.llamadas("buscar");
    ASSERT_EQ(b.size(), 1u);
    // Skips the seven characters of "buscar " to read the seconds. A tenth of 60 s is 6 s, and the
    // bounds leave room for the handle's width while still excluding a step of one page from 30 s.
    const double a = std::stod(b[0].substr(7));
    EXPECT_GT(a, 4.0);
    EXPECT_LT(a, 7.5);

    // The speed to its top at once; the key stored once.
    motor.registro.clear();
    // A single call with the top speed shows that the handle jumped there instead of going through
    // steps.
    clic(panel().velocidad()->deslizador(), 0.99);
    EXPECT_EQ(motor.llamadas("tempo"), std::vector<std::string>{"tempo 1.5"});
    clic(panel().tono()->deslizador()->deslizador(), 0.01);
    EXPECT_EQ(motor.llamadas("tono"), std::vector<std::string>{"tono -6"});
    EXPECT_EQ(hist->tono("demo"), -6);
    // A click on the handle itself moves nothing.
    motor.registro.clear();
    QSlider* voz = panel().vozOriginal()->deslizador();
    // The first click moves the handle to the middle and saves once. The second lands on the
    // handle there, so the gain is still sent only once over both clicks.
    const int antes = guardados;
    clic(voz, 0.5);
    EXPECT_EQ(guardados, antes + 1);
    clic(voz, 0.5);
    EXPECT_EQ(motor.llamadas("ganancia 1").size(), 1u);
}

// The row of controls is centred: a label that changed width (the key on
// the voice menu, "Original" to "+3") moved the play button by 17 pixels.
// A change of key, or the main action's turn to "Stop", leaves it in place.
TEST_F(Cantar, LaFilaDeControlesNoSeMueveCuandoCambiaUnaEtiqueta) {
    for (const FuncionesEdicion* f : {&FuncionesEdicion::pro, &FuncionesEdicion::party}) {
        abrir(*f);
        ventana->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana.get()));
        // Pending layout work is run first, or the old position would be read. The position is
        // taken in window coordinates because a button's own x is relative to its parent and would
        // miss a shift of the whole row.
        const auto x = [&] {
            QApplication::processEvents();
            return panel().play()->mapTo(ventana.get(), QPoint(0, 0)).x();
        };
        const int original = x();
        // These keys give labels of different widths. Ending on 0 also leaves no stored key
        // behind, so the second edition starts from the same label as the first.
        for (int k : {3, -6, 6, 0}) {
            vista->ponerTono(k);
            EXPECT_EQ(x(), original) << "key " << k;
        }
        panel().cantar()->click();  // the take: "Stop"
        cuadro(1.0);
        ASSERT_TRUE(panel().parar()->isVisible());
        EXPECT_EQ(x(), original) << "stop";
        // The old view goes while its state is still alive, since the next abrir() replaces that
        // state. The pointer is cleared as well, because the new state may ask for a rebuild
        // before the new view exists.
        ventana.reset();
        vista = nullptr;
    }
}

TEST_F(Cantar, SinCascos) {
    abrir();
    // A level other than 0, so the test can tell whether it comes back when headphone-free singing
    // is turned off.
    ajustes.retorno = 0.4;
    motor.registro.clear();
    const auto& t = l10n::tr();
    // Refused without a calibrated latency: nothing changes.
    panel().sinCascos()->click();
    ASSERT_NE(Aviso::actual(pantalla), nullptr);
    EXPECT_EQ(Aviso::actual(pantalla)->texto(), t.paraCantarSinCascosCalibra());
    EXPECT_FALSE(ajustes.sinCascos);
    // The click itself would check the button, so a refusal has to uncheck it again to match the
    // setting.
    EXPECT_FALSE(panel().sinCascos()->isChecked());
    EXPECT_TRUE(motor.llamadas("eco").empty());
    EXPECT_EQ(guardados, 0);

    // No refresh is needed: the latency is read at the moment of the click.
    latencia = 0.12;
    panel().sinCascos()->click();
    EXPECT_TRUE(ajustes.sinCascos);
    EXPECT_TRUE(panel().sinCascos()->isChecked());
    // Turning it on switches the echo handling on and silences the return, in that order. The 0
    // goes to the engine only and the setting keeps its 0.4, which is what the second click sends
    // back.
    EXPECT_EQ(motor.registro, (std::vector<std::string>{"eco 1", "retorno 0"}));
    EXPECT_EQ(Aviso::actual(pantalla)->texto(), t.sinCascosDejaMovilMicro());
    motor.registro.clear();
    panel().sinCascos()->click();
    EXPECT_FALSE(ajustes.sinCascos);
    EXPECT_EQ(motor.registro, (std::vector<std::string>{"eco 0", "retorno 0.4"}));
    // One save for on and one for off; the refused click added none.
    EXPECT_EQ(guardados, 2);
}

TEST_F(Cantar, UnGuardadoFallidoEsUnAviso) {
    abrir();
    guardadoFalla = true;
    panel().salvavidas()->click();
    // The change holds for the session even though saving threw. The error goes no further than a
    // notice with its message.
    EXPECT_TRUE(estado->salvavidasOn);
    ASSERT_NE(Aviso::actual(pantalla), nullptr);
    EXPECT_EQ(Aviso::actual(pantalla)->texto(), "disco lleno");
    panel().dificultad()->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt keeps for the user's choices, so the
    // test emits it by hand.
    Q_EMIT panel().dificultad()->activated(2);
    EXPECT_EQ(estado->dificultad, 2);
    EXPECT_EQ(ajustes.dificultad, 2);
}

TEST_F(Cantar, MenuDeVoz) {
    const auto& t = l10n::tr();
    // Set before abrir(), so the ideal key is already there when the menu is filled.
    ajustes.perfilVoz = PerfilVoz{48, 67, QDateTime::currentDateTimeUtc()};
    abrir();
    auto textos = [&] {
        QStringList r;
        for (QAction* a : panel().voz()->menu()->actions()) r << a->text();
        return r;
    };
    QStringList e = textos();
    // The song's key, the low voice, the high voice and the user's own voice, in that order. The
    // indexes below rely on it.
    ASSERT_EQ(e.size(), 4);
    EXPECT_EQ(e[0], t.tonoOriginalCorto());
    EXPECT_TRUE(e[1].startsWith(t.vozGraveHombre() + " · "));
    EXPECT_TRUE(e[2].startsWith(t.vozAgudaMujer() + " · "));
    EXPECT_EQ(e[3], t.tonoIdealParaTuVoz(estado->ideal->texto()));
    panel().voz()->menu()->actions()[3]->trigger();
    EXPECT_EQ(estado->tono, estado->ideal->semitonos);
}

TEST_F(Cantar, MenuDeVozSinNotasUsablesYSinPerfil) {
    const auto& t = l10n::tr();
    ajustes.perfilVoz = PerfilVoz{48, 67, QDateTime::currentDateTimeUtc()};
    // With no notes there is no melody to fit to a voice, so even with a profile set only the
    // song's key and the invitation to find one's range remain.
    abrir(FuncionesEdicion::pro, false, true);
    EXPECT_EQ(panel().voz()->cara()->toolTip(), t.elegirTonoParaTuVoz().toHtmlEscaped());
    const auto acciones = panel().voz()->menu()->actions();
    ASSERT_EQ(acciones.size(), 2);
    EXPECT_EQ(acciones[1]->text(), t.cualEsTuTonoHaz());
    int abierta = 0;
    // The hook stands in for the voice screen and only counts its openings. It captures locals by
    // reference, which TearDown() makes good by clearing it.
    GanchosCantar::abrirMiVoz = [&](Pantalla& p) {
        EXPECT_EQ(&p, pantalla);
        ++abierta;
    };
    // The engine is set playing to check that the entry stops the song before the other screen
    // opens.
    motor.sonando = true;
    acciones[1]->trigger();
    EXPECT_FALSE(motor.sonando);
    EXPECT_EQ(abierta, 1);
}

TEST(MenuVoz, AyudaSegunElRegistro) {
    // This test has no fixture, and a widget can't be built before the application object exists.
    appQt();
    const auto& t = l10n::tr();
    EXPECT_EQ(MenuVoz(ControlTono::completo, VozRapida::aguda).cara()->toolTip(),
              t.melodiaAguda().toHtmlEscaped());
    EXPECT_EQ(MenuVoz(ControlTono::completo, VozRapida::grave).cara()->toolTip(),
              t.melodiaGrave().toHtmlEscaped());
    EXPECT_EQ(MenuVoz(ControlTono::completo, VozRapida::original).cara()->toolTip(),
              t.elegirTonoParaTuVoz().toHtmlEscaped());
    // The proposals are computed at the first opening only.
    MenuVoz m(ControlTono::completo, std::nullopt);
    // Counts how often the proposals are worked out. Later calls to menu() must reuse the first
    // result.
    int veces = 0;
    m.propuestas = [&] {
        ++veces;
        return PropuestasVoz{PropuestaTono{-2, "-2"}, std::nullopt, std::nullopt};
    };
    EXPECT_EQ(veces, 0);
    m.menu();
    m.menu();
    EXPECT_EQ(veces, 1);
    // One proposal out of three is present, so it adds one entry to the two that are there without
    // any, as in the test of the song without notes.
    EXPECT_EQ(m.menu()->actions().size(), 3);
}

TEST_F(Cantar, ModoDueloDurantePracticaLaDejaPrimero) {
    abrir();
    estado->practicar(2);
    cuadro(12.0);
    // Solo during practice keeps practising.
    vista->modo()->entrada(Modo::solo)->trigger();
    EXPECT_TRUE(estado->frasePractica);
    vista->modo()->entrada(Modo::duelo)->trigger();
    auto* d = pantalla->window()->findChild<DialogoEscena*>();
    ASSERT_NE(d, nullptr);
    // The cast is unchecked and relies on the mode entry having opened the names dialog.
    auto* dn = static_cast<DialogoNombres*>(d->contenido());
    dn->campoA()->setText("Ana");
    dn->campoB()->setText("Bea");
    foto("nombres");
    // Accepting is what ends the practice and changes the mode, in one go. Opening the dialog
    // alone commits to nothing.
    dn->botonListo()->click();
    EXPECT_FALSE(estado->frasePractica);
    EXPECT_EQ(estado->modo, Modo::duelo);
    EXPECT_EQ(estado->nombres[1], "Bea");
    EXPECT_EQ(panel().cantar()->text(), l10n::tr().empezarDuelo());
    EXPECT_EQ(vista->modo()->entrada(Modo::duelo)->isChecked(), true);
    QTest::qWait(0);

    // Duo again: the dialog opens with the current names; cancelling keeps
    // the duel and its names.
    vista->modo()->entrada(Modo::duo)->trigger();
    DialogoEscena* abierto = nullptr;
    // The dialog closed earlier may still be a child of the window, so the visible one is looked
    // for instead of the first found.
    for (auto* e : pantalla->window()->findChildren<DialogoEscena*>())
        if (e->isVisible()) abierto = e;
    ASSERT_NE(abierto, nullptr);
    dn = static_cast<DialogoNombres*>(abierto->contenido());
    EXPECT_EQ(dn->campoA()->text(), "Ana");
    EXPECT_EQ(dn->campoB()->text(), "Bea");
    dn->botonCancelar()->click();
    EXPECT_EQ(estado->modo, Modo::duelo);
    EXPECT_EQ(estado->nombres[0], "Ana");
}

TEST_F(Cantar, LosMenusSiguenElIdioma) {
    abrir();
    // The language changes under a view that is already built, so actualizar() has to set the
    // texts of the existing menu entries again. The expected texts come from the same table, so
    // the test holds no translations of its own.
    l10n::ponerIdioma(QStringLiteral("en"));
    vista->actualizar();
    EXPECT_EQ(vista->modo()->entrada(Modo::solo)->text(), l10n::tr().solo());
    EXPECT_EQ(panel().voz()->menu()->actions().front()->text(), l10n::tr().tonoOriginalCorto());
    l10n::ponerIdioma(QStringLiteral("de"));
    vista->actualizar();
    EXPECT_EQ(vista->modo()->entrada(Modo::duo)->text(), l10n::tr().duoOsTurnaisLineas());
    EXPECT_EQ(panel().voz()->menu()->actions().front()->text(), l10n::tr().tonoOriginalCorto());
    EXPECT_EQ(panel().cantar()->text(), l10n::tr().cantar());
    // The language is global, so the choice is withdrawn before other tests run.
    l10n::ponerIdioma(std::nullopt);
}

TEST_F(Cantar, LaListaDeTomasAbreLaTomaElegida) {
    abrir();
    // Four bytes are enough here: the list needs a file under this name, and nothing decodes it.
    escribirBytes(raiz + "/cancion/tomas/20240308_090000.wav", "RIFF");
    Resultado r;
    r.total = 6120;
    // The attempt and the file are tied by the file name, and the attempt to the song by the id
    // "demo".
    hist->anadir(Intento::de(r, "demo", "Demo", 1, Modo::solo, 1.0, 0,
                             QStringLiteral("20240308_090000.wav"), {}),
                 std::nullopt);
    QString vista_;
    // Replaces the take screen: it notes the path it was given and closes at once with a different
    // one, so the last check can tell that the state listens to the path returned and not to the
    // one chosen.
    GanchosCantar::verToma = [&](Pantalla&, const EstadoCantar&, const QString& toma,
                                 std::function<void(std::optional<QString>)> cerrar) {
        vista_ = toma;
        cerrar(toma + ".mezcla");
    };
    vista->tomas()->click();
    auto* d = pantalla->window()->findChild<DialogoEscena*>();
    ASSERT_NE(d, nullptr);
    auto* dt = static_cast<DialogoTomas*>(d->contenido());
    ASSERT_EQ(dt->botones().size(), 1u);
    foto("lista_tomas");
    dt->botones()[0]->click();
    EXPECT_TRUE(vista_.endsWith("20240308_090000.wav"));
    EXPECT_EQ(estado->escuchando, vista_ + ".mezcla");
}

// A long lyrics line was centred in its option and cut on both sides, its
// start time lost: one line, the time first, an ellipsis at the end.
TEST_F(Cantar, LaEleccionDeFraseEmpiezaPorSuInicioYCortaElFinal) {
    abrir();
    const QString larga =
        QStringLiteral("y la luna que canta sola sobre el mar que responde ya & la noche entera");
    std::optional<int> elegida;
    DialogoEscena* d = DialogoFrases::abrir(
        pantalla, {{1.2, larga}, {65, QStringLiteral("adiós")}, {70, QStringLiteral("a\nb")}}, true,
        [&](std::optional<int> i) { elegida = i; });
    auto* df = static_cast<DialogoFrases*>(d->contenido());
    ASSERT_EQ(df->botones().size(), 3u);
    // The text is shortened to the button's width, so the layout must have run before it is read.
    QTest::qWait(1);
    // The start time is cut down to whole seconds, so 1.2 gives 0:01 and 65 gives 1:05.
    EXPECT_TRUE(df->visible(0).startsWith(QStringLiteral("0:01  y la luna")))
        << df->visible(0).toStdString();
    EXPECT_TRUE(df->visible(0).endsWith(QChar(0x2026))) << df->visible(0).toStdString();
    EXPECT_EQ(df->visible(1), QStringLiteral("1:05  adiós"));
    EXPECT_EQ(df->visible(2), QStringLiteral("1:10  a b"));  // one line
    // The right edge of each option, in the panel's coordinates, must not pass the panel's width.
    // A long text has to shorten, not widen its button.
    for (QAbstractButton* b : df->botones())
        EXPECT_LE(b->mapTo(d->panel(), QPoint(b->width(), 0)).x(), d->panel()->width());
    foto("elegir_frase");
    df->botones()[1]->click();
    // The callback gets the position in the list passed in, not the time of the phrase.
    EXPECT_EQ(elegida, 1);
}

TEST_F(Cantar, Capturas) {
    abrir();
    // Mid-song with a trail, in a duo.
    estado->modo = Modo::duo;
    // Mode and names are set directly on the state, which skips the names dialog.
    estado->nombres = {"Ana", "Bea"};
    motor.sonando = true;
    panel().cantar()->click();
    std::vector<Trama> tramas;
    // Two seconds of frames, 10 ms apart, from 13 s to 14.99 s. The pitch swings two semitones
    // around 60, and the fourth field is false for 25 frames in each full run of 70, which breaks
    // the trail into pieces.
    for (int i = 0; i < 200; ++i) {
        const double t = 13.0 + i * 0.01;
        tramas.push_back(Trama{t, 60.0 + 2 * std::sin(i / 15.0), true, i % 70 < 45, 8});
    }
    cuadro(15.0, tramas);
    cuadro(15.0);
    ASSERT_TRUE(estado->tomaActiva);
    // A made-up score, so the picture shows four digits without singing for them.
    estado->puntos = 4321;
    vista->actualizar();
    foto("escenario_duo");
    // At 15 s the song is between phrase 1, which ended at 14, and phrase 2, which starts at 16.
    EXPECT_EQ(vista->letra()->actual().canta, l10n::tr().canta("Ana"));

    // The failed song: the body's text is the screen's; the title-bar
    // actions stay.
    estado->error = QStringLiteral("No se pudo abrir");
    vista->actualizar();
    EXPECT_TRUE(vista->tomas()->isVisible());
    EXPECT_TRUE(vista->modo()->isVisible());
}

}  // namespace
