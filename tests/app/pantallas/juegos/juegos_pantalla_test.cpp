// The quiz games screen offscreen: set-up rows, turns and answers with a
// scripted engine and a set stopwatch, loading only when the song changes,
// playing failures, and a lyrics stretch on the real core's null device.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "comun/aviso.h"
#include "pantallas/juegos/pantalla_juegos.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/motor_guion.h"

using namespace velisto::prueba;
using std::chrono::microseconds;

// gtest finds PrintTo by argument-dependent lookup, so it has to stay in the global namespace,
// where QString lives. Moved into the unnamed namespace below, it would no longer be picked up and
// failed comparisons would lose their readable text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A song package of the package maker, cached by its arguments.
QString paquete(const std::string& id, const std::string& titulo, const std::string& extra) {
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    // The title goes in single quotes so the shell passes a name such as Rock & Roll as one
    // argument instead of reading the & as an operator. An id or title given here must therefore
    // contain no single quote.
    const std::string cmd =
        "python3 '" + script + "' {} --id '" + id + "' --titulo '" + titulo + "' " + extra;
    // The hash covers the whole command, so two packages with the same id but different titles or
    // lengths get separate files. Editing the script itself leaves the name unchanged.
    const std::string nombre =
        "juegos/" + id + "_" + std::to_string(std::hash<std::string>{}(cmd)) + ".velisto";
    const std::string ruta = fixture(nombre, cmd);
    // EXPECT rather than ASSERT, because the fatal form can only be used in functions that return
    // void.
    EXPECT_FALSE(ruta.empty()) << "package maker failed for " << id;
    return QString::fromStdString(ruta);
}

// Four lines (starting 1.0, 4.7, 8.4 and 12.1 s) in a 40-second song.
QString largo(const std::string& id, const std::string& titulo) {
    // The extra length matters: packages made without these options give no questions at all, as
    // DosCancionesCortasVanDirectasAlFinal shows.
    return paquete(id, titulo, "--lineas 4 --duracion 40");
}

// A stopwatch that never runs by itself. It reads the pointed-to value at each call, so a test
// moves time by assigning to that variable, which must outlive the stopwatch.
class CronometroFijo : public Cronometro {
  public:
    explicit CronometroFijo(microseconds* t) : t_(t) {}
    void iniciar() override { ++inicios; }
    void parar() override {}
    microseconds transcurrido() const override { return *t_; }
    int inicios = 0;

  private:
    microseconds* t_;
};

// For widgets that must exist: a missing one is reported by name, but null is still returned and
// callers use the result directly. Checks that a widget is absent call findChild instead.
template <class W = QWidget>
W* hijo(QWidget* p, const QString& nombre) {
    W* w = p->findChild<W*>(nombre);
    EXPECT_NE(w, nullptr) << nombre.toStdString();
    return w;
}

// Looks for a label first and then a button, so one helper serves both. A missing widget gives a
// marker text that makes the comparison fail legibly instead of dereferencing null. Button text
// comes back raw, with any & still doubled.
QString texto(QWidget* p, const char* nombre) {
    if (auto* l = p->findChild<QLabel*>(QLatin1String(nombre))) return l->text();
    if (auto* b = p->findChild<QAbstractButton*>(QLatin1String(nombre))) return b->text();
    return QStringLiteral("<none>");
}

// Goes through click(), so a disabled button does nothing, as for a user. Pending events run
// before returning, so that the next check sees their effect. The ASSERT leaves only this helper;
// the calling test carries on.
void pulsar(QWidget* p, const QString& nombre) {
    auto* b = p->findChild<QAbstractButton*>(nombre);
    ASSERT_NE(b, nullptr) << nombre.toStdString();
    b->click();
    QCoreApplication::processEvents();
}

// The screen keeps references to the scripted engine and to the time value, so both must outlive
// the window. They are declared before it, and TearDown destroys the window first; `p` is not to
// be used after that.
class Juegos : public ::testing::Test {
  protected:
    MotorGuion motor;
    microseconds tiempo{2'000'000};
    std::unique_ptr<VentanaPrueba> v;
    PantallaJuegos* p = nullptr;

    // Songs are imported before the screen is built, and the seed, engine and stopwatch are set
    // before it is pushed, so nothing runs with the defaults. The fixed seed makes the draw of
    // questions repeatable. With `guion` false the screen keeps its own engine, while the
    // stopwatch stays fixed.
    void abrir(const std::string& nombre, const std::vector<QString>& paquetes, bool guion = true) {
        v = std::make_unique<VentanaPrueba>(nombre);
        for (const QString& ruta : paquetes) v->entorno->biblioteca().importar(ruta);
        p = new PantallaJuegos;
        p->fijarSemilla(1234);
        if (guion) p->fijarMotor([this]() -> MotorNucleo& { return motor; });
        p->fijarCronometro(std::make_unique<CronometroFijo>(&tiempo));
        v->empujar(p);
    }
    void TearDown() override { v.reset(); }

    // Serves both games by taking whichever question is present. The lyrics question is
    // dereferenced unchecked, so this and idPregunta need a question on screen.
    int correcta() const {
        return p->preguntaCancion() ? p->preguntaCancion()->correcta : p->preguntaLetra()->correcta;
    }
    QString idPregunta() const {
        return p->preguntaCancion() ? p->preguntaCancion()->ficha.id : p->preguntaLetra()->ficha.id;
    }
};

}  // namespace

TEST_F(Juegos, PreparacionDeUnoASeisJugadoresYNombresEnBlanco) {
    abrir("juegos_preparar", {largo("a", "Rock & Roll"), largo("b", "Balada")});
    EXPECT_EQ(p->fase(), PantallaJuegos::Fase::preparar);
    ASSERT_NE(p->fichas(), nullptr);
    EXPECT_EQ(p->fichas()->size(), 2u);
    EXPECT_EQ(hijo<QLineEdit>(p, "nombre1")->text(), "Jugador 1");
    EXPECT_EQ(hijo<QLineEdit>(p, "nombre1")->maxLength(), 20);
    EXPECT_EQ(p->findChild<QToolButton*>("quitar1"), nullptr);
    EXPECT_EQ(texto(p, "reglas"), l10n::tr().suenaTrozoSinVozCancion());
    pulsar(p, "juegoLetra");
    EXPECT_EQ(p->juego(), PantallaJuegos::Juego::letra);
    EXPECT_EQ(texto(p, "reglas"), l10n::tr().suenaCancionHastaLineaLetra());

    // Starting from one row, five presses reach the limit of six, where the add button disappears.
    // The remove buttons exist only while there are at least two rows.
    for (int i = 0; i < 5; ++i) pulsar(p, "anadirJugador");
    EXPECT_EQ(p->nombres().size(), 6);
    EXPECT_EQ(hijo<QLineEdit>(p, "nombre6")->text(), "Jugador 6");
    EXPECT_EQ(p->findChild<QPushButton*>("anadirJugador"), nullptr);
    ASSERT_NE(p->findChild<QToolButton*>("quitar1"), nullptr);
    v->foto("juegos_preparar.png");
    // Removing the second row; the third becomes the second.
    hijo<QLineEdit>(p, "nombre3")->setText("Carla");
    pulsar(p, "quitar2");
    EXPECT_EQ(p->nombres().size(), 5);
    EXPECT_EQ(hijo<QLineEdit>(p, "nombre2")->text(), "Carla");
    // Removes from the last row upwards, 5 to 2, because rows are renumbered after each removal
    // and the higher names would stop existing.
    for (int i = 5; i > 1; --i) pulsar(p, QStringLiteral("quitar%1").arg(i));
    EXPECT_EQ(p->nombres().size(), 1);
    EXPECT_EQ(p->findChild<QToolButton*>("quitar1"), nullptr);

    // A blank name plays as "Jugador" and its position.
    pulsar(p, "anadirJugador");
    hijo<QLineEdit>(p, "nombre2")->setText("   ");
    pulsar(p, "empezar");
    ASSERT_TRUE(p->marcador());
    EXPECT_EQ(p->marcador()->jugadores(), (QStringList{"Jugador 1", "Jugador 2"}));
}

TEST_F(Juegos, DosJugadoresTresPreguntasPorTurnoYSinRecargarLaMismaCancion) {
    abrir("juegos_turnos", {largo("a", "Rock & Roll"), largo("b", "Balada")});
    pulsar(p, "anadirJugador");
    hijo<QLineEdit>(p, "nombre1")->setText("Ana");
    hijo<QLineEdit>(p, "nombre2")->setText("Beto");
    auto* lista = hijo<QComboBox>(p, "preguntas");
    lista->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt keeps for user choices, so the signal is
    // sent by hand. Index 0 means three questions per player, hence six turns for two.
    Q_EMIT lista->activated(0);
    EXPECT_EQ(p->preguntas(), 3);
    pulsar(p, "empezar");

    // Starts empty so that the first question counts as a change. With songs a, a, b the count
    // would be 2, the number of loads expected from the engine.
    std::optional<QString> anterior;
    int cambios = 0;
    for (int q = 0; q < 6; ++q) {
        ASSERT_EQ(p->fase(), PantallaJuegos::Fase::pregunta) << q;
        const QString quien = q % 2 ? "Beto" : "Ana";
        EXPECT_EQ(texto(p, "turno"), l10n::tr().turnoPregunta(quien, q + 1, 6));
        EXPECT_EQ(texto(p, "enunciado"), l10n::tr().cancionEs());
        if (idPregunta() != anterior) ++cambios;
        anterior = idPregunta();
        EXPECT_EQ(p->cargada(), idPregunta());
        // Without voice: gains in the order 0, 2, 1.
        const auto g = motor.llamadas("ganancia");
        // Guards the `g.end() - 3` below, which would be out of range with fewer calls.
        ASSERT_GE(g.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(g.end() - 3, g.end()),
                  (std::vector<std::string>{"ganancia 0 1", "ganancia 2 0", "ganancia 1 0"}));
        EXPECT_EQ(texto(p, "repetir"), l10n::tr().sonando());
        // The stretch ends: the stop timer pauses and the replay button
        // comes back.
        motor.pos = p->preguntaCancion()->fin;
        ASSERT_TRUE(esperarHasta([&] { return !p->tocando(); }));
        EXPECT_FALSE(motor.sonando);
        EXPECT_EQ(texto(p, "repetir"), l10n::tr().volverEscuchar());
        if (q == 0) {
            EXPECT_NE(p->findChild<QPushButton*>("opcion0"), nullptr);
            v->foto("juegos_pregunta.png");
        }
        // Ana answers right after 2 s (140 points), Beto wrong.
        const int opcion = q % 2 ? 1 - correcta() : correcta();
        // Two songs give two options, so 1 - correcta() is the wrong one. The second press is on
        // the right option: if it counted, the second player would score and the final 0 would
        // fail.
        pulsar(p, QStringLiteral("opcion%1").arg(opcion));
        pulsar(p, QStringLiteral("opcion%1").arg(correcta()));  // a second press: ignored
        // The turn advances with the answer, not with the continue button, yet the heading must go
        // on showing the player who has just answered.
        EXPECT_EQ(p->marcador()->turno(), q + 1);
        ASSERT_EQ(p->fase(), PantallaJuegos::Fase::respuesta);
        EXPECT_EQ(texto(p, "enunciado"), p->preguntaCancion()->ficha.titulo);
        EXPECT_EQ(texto(p, "turno"), l10n::tr().turnoPregunta(quien, q + 1, 6));
        if (q % 2 == 0) {
            EXPECT_EQ(texto(p, "resultado"), l10n::tr().bien("Ana", 140));
        } else {
            EXPECT_EQ(texto(p, "resultado"),
                      l10n::tr().era(p->preguntaCancion()->opciones[correcta()].titulo));
        }
        // Titles on buttons keep their '&'.
        for (int k = 0; k < 2; ++k) {
            // Qt takes a single & in button text as a shortcut mark, so the screen doubles it:
            // "Rock && Roll" has to match the title "Rock & Roll".
            QString boton = hijo<QPushButton>(p, QStringLiteral("opcion%1").arg(k))->text();
            EXPECT_EQ(boton.replace("&&", "&"), p->preguntaCancion()->opciones[k].titulo);
        }
        if (q == 1) v->foto("juegos_respuesta.png");
        EXPECT_EQ(texto(p, "seguir"), q < 5 ? l10n::tr().siguiente(q % 2 ? "Ana" : "Beto")
                                            : l10n::tr().verResultados());
        // Integer division counts the first player's answers so far: q = 0 and 1 give 140, q = 2
        // and 3 give 280, q = 4 and 5 give 420.
        EXPECT_EQ(texto(p, "marcador1"), QStringLiteral("Ana: %1").arg(140 * (q / 2 + 1)));
        pulsar(p, "seguir");
    }
    EXPECT_EQ(p->fase(), PantallaJuegos::Fase::fin);
    // One load of track 0 per change of song. The next check makes this meaningful: without at
    // least one repeated song, reloading every time would pass too.
    EXPECT_EQ(static_cast<int>(motor.llamadas("cargarPista 0").size()), cambios);
    EXPECT_LT(cambios, 6);  // two songs for six questions: some follow each other
    EXPECT_EQ(texto(p, "ganador"), l10n::tr().gana("Ana"));
    EXPECT_EQ(hijo(p, "fila1")->findChild<QLabel*>("nombre")->text(), "Ana");
    EXPECT_EQ(hijo(p, "fila1")->findChild<QLabel*>("puntos")->text(), "420");
    EXPECT_EQ(hijo(p, "fila2")->findChild<QLabel*>("puntos")->text(), "0");
    v->foto("juegos_final.png");

    // Another game with the same players; then back to the set-up.
    pulsar(p, "otraPartida");
    EXPECT_EQ(p->fase(), PantallaJuegos::Fase::pregunta);
    EXPECT_EQ(p->marcador()->turno(), 0);
    pulsar(p, "opcion0");
    pulsar(p, "seguir");
    // Leaves in the middle of a game, with a new question on screen. The last thing the engine
    // hears must be a pause, or the song would go on after the screen is gone.
    v->nav->volver();
    ASSERT_TRUE(esperarHasta([&] { return v->nav->profundidad() == 1; }));
    EXPECT_EQ(motor.registro.back(), "pausar");
}

TEST_F(Juegos, UnJugadorUnaRespuestaLentaYLaLetra) {
    abrir("juegos_letra", {largo("a", "Rock & Roll"), largo("b", "Balada")});
    pulsar(p, "juegoLetra");
    auto* lista = hijo<QComboBox>(p, "preguntas");
    lista->setCurrentIndex(0);
    Q_EMIT lista->activated(0);
    pulsar(p, "empezar");
    ASSERT_EQ(p->fase(), PantallaJuegos::Fase::pregunta);
    ASSERT_TRUE(p->preguntaLetra());
    // A copy, since the screen replaces its question as the game advances.
    const PreguntaLetra pl = *p->preguntaLetra();
    // The song plays with its voice from 8 s before the line to its start.
    EXPECT_EQ(texto(p, "hueco"), " _____ ");
    const auto g = motor.llamadas("ganancia");
    EXPECT_EQ(std::vector<std::string>(g.end() - 3, g.end()),
              (std::vector<std::string>{"ganancia 0 1", "ganancia 2 1", "ganancia 1 1"}));
    v->foto("juegos_letra.png");
    // Set before the press, because the points depend on the time read when answering: 100 here at
    // 12 s, against 140 at 2 s in the other game.
    tiempo = microseconds(12'000'000);
    pulsar(p, QStringLiteral("opcion%1").arg(pl.correcta));
    EXPECT_EQ(texto(p, "resultado"), l10n::tr().bien("Jugador 1", 100));
    EXPECT_EQ(texto(p, "hueco").trimmed(), pl.opciones[pl.correcta]);
    // The answer replays the line itself.
    EXPECT_NEAR(std::stod(motor.llamadas("buscar").back().substr(7)), pl.linea.inicio - 0.3, 1e-6);
    // Answers the remaining questions wrongly so the score stays at 100. Three passes are enough
    // for two more questions and the step to the end; the break allows a game with fewer.
    for (int i = 0; i < 3; ++i) {
        if (p->fase() != PantallaJuegos::Fase::respuesta) break;
        pulsar(p, "seguir");
        if (p->fase() == PantallaJuegos::Fase::pregunta)
            pulsar(p, QStringLiteral("opcion%1").arg(correcta() == 0 ? 1 : 0));
    }
    EXPECT_EQ(p->fase(), PantallaJuegos::Fase::fin);
    // With a single player the result shows the points instead of a winner's name.
    EXPECT_EQ(texto(p, "ganador"), l10n::tr().puntos(100));
}

TEST_F(Juegos, DosCancionesCortasVanDirectasAlFinal) {
    abrir("juegos_cortas", {paquete("c1", "Corta uno", ""), paquete("c2", "Corta dos", "")});
    // Readable cards: the start button shows, whichever game.
    ASSERT_NE(p->findChild<QAbstractButton*>("empezar"), nullptr);
    pulsar(p, "anadirJugador");
    pulsar(p, "empezar");
    EXPECT_EQ(p->fase(), PantallaJuegos::Fase::fin);
    EXPECT_EQ(p->marcador()->puntos(), (std::vector<int>{0, 0}));
    // A tie at 0 to 0 names the first player, and the empty log below shows that no song was even
    // loaded.
    EXPECT_EQ(texto(p, "ganador"), l10n::tr().gana("Jugador 1"));
    EXPECT_TRUE(motor.registro.empty());
    pulsar(p, "cambiarJuego");
    EXPECT_EQ(p->fase(), PantallaJuegos::Fase::preparar);
    EXPECT_EQ(p->nombres().size(), 2);
}

TEST_F(Juegos, UnaSolaCancionNoDejaEmpezar) {
    abrir("juegos_una", {largo("a", "Rock & Roll")});
    EXPECT_EQ(p->findChild<QAbstractButton*>("empezar"), nullptr);
    EXPECT_EQ(texto(p, "faltanCanciones"), l10n::tr().hacenFaltaMenos2Canciones());
}

TEST_F(Juegos, UnFalloAlTocarAvisaYElJuegoSigue) {
    abrir("juegos_fallo", {largo("a", "Rock & Roll"), largo("b", "Balada")});
    // Set before starting, since the first question loads its song at once.
    motor.pistaQueFalla = 1;
    motor.error = "voz.opus ilegible";
    pulsar(p, "empezar");
    EXPECT_EQ(p->fase(), PantallaJuegos::Fase::pregunta);
    ASSERT_NE(Aviso::actual(p), nullptr);
    EXPECT_EQ(Aviso::actual(p)->texto(), l10n::tr().noPudoReproducir("voz.opus ilegible"));
    EXPECT_FALSE(p->tocando());
    // A failed load leaves no song marked as loaded, and the question can still be answered
    // without sound.
    EXPECT_FALSE(p->cargada());
    pulsar(p, QStringLiteral("opcion%1").arg(correcta()));
    EXPECT_EQ(p->fase(), PantallaJuegos::Fase::respuesta);
}

TEST_F(Juegos, ElTrozoDeLetraParaAlEmpezarLaLineaEnElNucleo) {
    abrir("juegos_nucleo", {largo("a", "Rock & Roll"), largo("b", "Balada")}, false);
    pulsar(p, "juegoLetra");
    pulsar(p, "empezar");
    ASSERT_TRUE(p->preguntaLetra());
    ASSERT_TRUE(p->tocando()) << (Aviso::actual(p) ? Aviso::actual(p)->texto().toStdString() : "");
    const double hasta = p->preguntaLetra()->linea.inicio;
    // Playback here runs in real time on the core, so the wait is given 20 s to cover the lead-in
    // before the line.
    ASSERT_TRUE(esperarHasta([&] { return !p->tocando(); }, 20000));
    Nucleo& n = v->entorno->nucleo();
    EXPECT_FALSE(n.reproduciendo());
    // At the line, not later in the song. How soon after the line the 50 ms
    // check stops it (30 to 40 ms here) is banco_app_parada_trozo_bench's
    // figure: a busy machine stretches it by as long as it holds the event
    // loop back.
    EXPECT_GE(n.posicion(), hasta - 0.01);
    EXPECT_LT(n.posicion(), hasta + 1.0);
}
