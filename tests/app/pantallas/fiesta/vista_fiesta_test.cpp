// The party view of the singing screen inside a running party: the party
// screen pushes the real singing screen (a scripted engine behind it) for a
// guest's turn. The turn starts by itself and scores into the ranking; the
// host's pause and resume keep the turn and add its takes; skip scores
// nothing; Space pauses on the screen alone; Escape ends a running or
// paused turn and leaves a song that failed to open; the next-turn line
// follows sign-ups; no QR without the server; the lyrics' scale.
#include "pantallas/cantar/vista_fiesta.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "comun/barra_superior.h"
#include "comun/navegador.h"
#include "fiesta/error_fiesta.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/guia_tono.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "pantallas/cantar/resultado_fiesta.h"
#include "pantallas/cantar/vista_letra.h"
#include "pantallas/fiesta/pantalla_fiesta.h"
#include "pantallas/fiesta/turno_fiesta.h"
#include "pantallas/fiesta/vista_qr.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/motor_guion.h"

using namespace velisto::prueba;

namespace {

// Builds a take's result with one phrase from `inicio` to `fin` in seconds, putting the same total
// in the take and in its phrase. Tests choose times the song's position has already passed.
Resultado resultado(int total, double inicio, double fin) {
    Resultado r;
    r.total = total;
    r.frases.push_back({inicio, fin, 0.6, 3, total});
    return r;
}

// Tests write the position and the result into `motor`, the real singing screen picks them up on
// its frames, and the checks read the view, the state or the ranking. A change in `motor`
// therefore shows only after a frame, which is what avanzar() waits for.
struct VistaFiestaPrueba : ::testing::Test {
    MotorGuion motor;  // outlives the screens
    std::unique_ptr<VentanaPrueba> v;
    PantallaFiesta* fiestaP = nullptr;
    // These become null when a screen is destroyed, so cantar() returns null for a finished turn
    // instead of a dangling pointer.
    std::vector<QPointer<PantallaCantar>> cantares;
    QString idCancion;

    void SetUp() override {
        v = std::make_unique<VentanaPrueba>("vista_fiesta");
        const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
        const std::string ruta = fixture("cantar/demo_cantar.velisto",
                                         "python3 '" + script + "' {} --id demo --titulo Demo");
        // A fatal failure in SetUp makes gtest skip the test's body, so no test runs without the
        // package.
        ASSERT_FALSE(ruta.empty());
        idCancion = v->entorno->biblioteca().importar(QString::fromStdString(ruta)).id();
        // The progress checks depend on this length.
        motor.dur = 60;
        PantallaFiesta::Opciones o;
        o.modelo.fiesta.puertos = {0};
        o.modelo.fiesta.buscarIp = [] {
            return QtFuture::makeReadyFuture(std::optional<QString>("192.168.77.1"));
        };
        // Only the engine is swapped: the screen, its state and its view are the real ones. Each
        // screen is remembered, so cantar() means the latest turn.
        o.cantar = [this](const Cancion& c, TurnoCantar* t) {
            auto* p = new PantallaCantar(c, t, &motor);
            cantares.push_back(p);
            return p;
        };
        fiestaP = v->empujar(new PantallaFiesta(o));
        ASSERT_TRUE(esperarHasta([&] { return fiestaP->modelo().abierta(); }));
    }
    // The window and its screens go while `motor` is still alive, since they hold a pointer to it.
    void TearDown() override { v.reset(); }

    Fiesta& fiesta() { return fiestaP->modelo().fiesta(); }
    PantallaCantar* cantar() { return cantares.empty() ? nullptr : cantares.back().data(); }
    // This and vista() dereference without a check. The state appears some time after the screen
    // is pushed, so call them only after empezarTurno() or a wait of the test's own.
    EstadoCantar& estado() { return *cantar()->estado(); }
    VistaFiesta& vista() { return *cantar()->vistaFiesta(); }

    // Signs Ana up, starts her turn and waits for its take to run.
    void empezarTurno() {
        fiesta().apuntar(idCancion, QStringLiteral("Ana"), QStringLiteral("cli-ana"));
        // The ranking is still empty at this point, so the turn does not start by itself and
        // Return is needed.
        QTest::keyClick(fiestaP, Qt::Key_Return);
        ASSERT_TRUE(cantar());
        // The null check comes first because the state is missing until the song is loaded; the
        // long limit is for that load.
        ASSERT_TRUE(esperarHasta([&] { return cantar()->estado() && estado().tomaActiva; }, 10000));
        ASSERT_TRUE(cantar()->vistaFiesta());
    }
    // Lets the song move on by `s` seconds and two frames of the screen see
    // it (a fixed 40 ms could pass without one on a busy machine).
    void avanzar(double s) {
        // Passing 0 leaves the song where it is and simply waits for two frames, which is how the
        // tests let a pause reach the view. Set `motor.res` beforehand, or those frames still read
        // the old result.
        motor.pos += s;
        const int antes = motor.lecturasTramas;
        ASSERT_TRUE(esperarHasta([&] { return motor.lecturasTramas >= antes + 2; }));
    }
    // Searched from the window's scope, so the card is found wherever it hangs; null means that no
    // card is showing.
    ResultadoFiesta* tarjeta() { return v->scope->findChild<ResultadoFiesta*>(); }
    void tecla(Qt::Key k) { QTest::keyClick(&vista(), k); }
};

// A whole turn from start to ranking: the take runs unasked, its score shows live, Escape closes
// it, and the card's button leads back to the party screen, where the next count begins.
TEST_F(VistaFiestaPrueba, ElTurnoEmpiezaSoloPuntuaYEntraEnElRanking) {
    empezarTurno();
    EXPECT_EQ(cantar()->barra()->isVisible(), false) << "a party turn has no title bar";
    EXPECT_TRUE(motor.llamadas("tomaIniciar 1 -").size() == 1u) << "no take file in a party turn";
    motor.res = resultado(4200, 1, 4);
    // Five seconds is past the phrase's end at 4, so its points are due.
    avanzar(5);
    EXPECT_EQ(vista().nombre()->text(), l10n::tr().canta("Ana"));
    // Ana asked for no key change, so there is nothing to show; the test without a server covers a
    // turn with +2.
    EXPECT_FALSE(vista().tono()->isVisible());
    EXPECT_EQ(vista().puntos()->text(), QStringLiteral("4200"));
    EXPECT_FALSE(vista().pausa()->isVisible());
    // The bar counts in thousandths: 5 s of 60 is 83.3, shown as 83.
    EXPECT_EQ(vista().progreso()->value(), 83);
    // Qt can read a tooltip as rich text, so the line is held there escaped and the expected text
    // has to be escaped in the same way.
    EXPECT_EQ(vista().proximo()->toolTip(), l10n::tr().nadieMasColaApuntate().toHtmlEscaped());
    ASSERT_TRUE(vista().qr()->isVisible());
    EXPECT_EQ(vista().qr()->texto(), *fiesta().direccion());
    EXPECT_EQ(vista().qr()->lado(), 96);
    EXPECT_TRUE(vista().pideTuya()->isVisible());

    // A guest signs up while the song plays: the next line changes.
    fiesta().apuntar(idCancion, QStringLiteral("Bea"), QStringLiteral("cli-bea"));
    // The step is small because only the frames matter: the next-turn line is refreshed by them.
    avanzar(0.1);
    EXPECT_EQ(vista().proximo()->toolTip(), l10n::tr().despues("Bea", "Demo").toHtmlEscaped());

    // Escape ends the take; its end scores the turn and shows the card.
    tecla(Qt::Key_Escape);
    ASSERT_TRUE(esperarHasta([&] { return tarjeta() != nullptr; }));
    ASSERT_EQ(fiesta().ranking().size(), 1u);
    EXPECT_EQ(fiesta().ranking()[0].nombre, QStringLiteral("Ana"));
    EXPECT_EQ(fiesta().ranking()[0].total, 4200);
    EXPECT_EQ(fiesta().ranking()[0].titulo, QStringLiteral("Demo"));
    tarjeta()->botonSeguir()->click();
    ASSERT_TRUE(esperarHasta([&] { return v->nav->cima() == fiestaP; }));
    EXPECT_EQ(fiesta().actual(), nullptr);
    EXPECT_TRUE(fiestaP->modelo().contando()) << "Bea waits and the ranking has an entry";
}

// The engine reports one take at a time, so the screen has to keep the first take's 3000 and add
// the second's 2500 to it. The ranking must get a single entry of 5500, and none during the pause.
TEST_F(VistaFiestaPrueba, PausaYSeguirDelAnfitrionSumanLasDosTomas) {
    empezarTurno();
    motor.res = resultado(3000, 1, 4);
    avanzar(5);
    fiesta().ordenar(Orden::pausa);
    // Both conditions are needed: the pause can be noted before a frame has seen the take end, and
    // only an ended take has its points kept.
    ASSERT_TRUE(esperarHasta([&] { return estado().turnoPausado && !estado().tomaActiva; }));
    // The song stands still, but the view still needs frames to show the pause.
    avanzar(0);
    EXPECT_TRUE(vista().pausa()->isVisible()) << "the paused turn's take has ended";
    EXPECT_EQ(vista().pausa()->text(), l10n::tr().pausa());
    EXPECT_EQ(vista().puntos()->text(), QStringLiteral("3000"));
    EXPECT_TRUE(fiesta().ranking().empty()) << "a pause ended the turn";
    EXPECT_EQ(tarjeta(), nullptr);

    fiesta().ordenar(Orden::seguir);
    ASSERT_TRUE(esperarHasta([&] { return estado().tomaActiva; }));
    // Replaces the first take's result, and its phrase lies after the pause, from 6 to 9 s, which
    // the move to 10 s passes.
    motor.res = resultado(2500, 6, 9);
    avanzar(5);
    EXPECT_EQ(vista().puntos()->text(), QStringLiteral("5500"));
    EXPECT_FALSE(vista().pausa()->isVisible());
    tecla(Qt::Key_Escape);
    ASSERT_TRUE(esperarHasta([&] { return tarjeta() != nullptr; }));
    ASSERT_EQ(fiesta().ranking().size(), 1u);
    EXPECT_EQ(fiesta().ranking()[0].total, 5500);
}

TEST_F(VistaFiestaPrueba, PausaYSeguirSeguidosMantienenElTurno) {
    empezarTurno();
    motor.res = resultado(1000, 1, 4);
    avanzar(5);
    // Both orders arrive before a frame sees the cut take's end.
    fiesta().ordenar(Orden::pausa);
    fiesta().ordenar(Orden::seguir);
    // A running take alone would prove nothing, as one was running before the orders. One kept
    // take together with a running one shows that the first was closed and a second begun.
    ASSERT_TRUE(
        esperarHasta([&] { return estado().tomasTurno.size() == 1u && estado().tomaActiva; }));
    avanzar(1);
    EXPECT_TRUE(fiesta().ranking().empty());
    EXPECT_EQ(tarjeta(), nullptr);
    EXPECT_TRUE(estado().sonando);
    EXPECT_EQ(v->nav->cima(), cantar());
}

// The turn has 4000 points when the skip arrives, so an empty ranking shows that they were dropped
// and not that there were none.
TEST_F(VistaFiestaPrueba, SaltarNoPuntua) {
    empezarTurno();
    motor.res = resultado(4000, 1, 4);
    avanzar(5);
    fiesta().ordenar(Orden::saltar);
    ASSERT_TRUE(esperarHasta([&] { return v->nav->cima() == fiestaP; }));
    // Leaves time for a late frame, which could still bring up a card or a ranking entry after the
    // screen has gone.
    QTest::qWait(30);
    EXPECT_TRUE(fiesta().ranking().empty());
    EXPECT_EQ(tarjeta(), nullptr);
}

// Space pauses this screen without telling the party, so Fiesta stays unpaused and emits no order,
// which the counter checks up to the end. The takes are kept as in a pause by the host: 2000 and
// 1500 make 3500.
TEST_F(VistaFiestaPrueba, EspacioPausaYSigueSinOrdenYEscapeEnPausaTermina) {
    empezarTurno();
    motor.res = resultado(2000, 1, 4);
    avanzar(5);
    int ordenes = 0;
    QObject::connect(&fiesta(), &Fiesta::orden, [&](Orden) { ++ordenes; });
    tecla(Qt::Key_Space);
    avanzar(0);
    EXPECT_FALSE(motor.sonando);
    EXPECT_TRUE(estado().turnoPausado);
    EXPECT_FALSE(fiesta().pausado()) << "Space sends no order";
    EXPECT_TRUE(vista().pausa()->isVisible());
    EXPECT_TRUE(fiesta().ranking().empty()) << "Space ended the turn half-way";
    tecla(Qt::Key_Space);
    ASSERT_TRUE(esperarHasta([&] { return estado().tomaActiva; }));
    EXPECT_TRUE(motor.sonando);
    motor.res = resultado(1500, 6, 9);
    avanzar(5);
    tecla(Qt::Key_Space);
    // The take has to be over before Escape is sent, or the key would end a running take and not a
    // paused turn.
    ASSERT_TRUE(esperarHasta([&] { return !estado().tomaActiva; }));
    // Escape on a paused turn ends it on the kept takes.
    tecla(Qt::Key_Escape);
    ASSERT_TRUE(esperarHasta([&] { return tarjeta() != nullptr; }));
    ASSERT_EQ(fiesta().ranking().size(), 1u);
    EXPECT_EQ(fiesta().ranking()[0].total, 3500);
    EXPECT_EQ(ordenes, 0);
    // The card lies over the singing screen, which stays on top of the navigator until the card's
    // button is clicked.
    EXPECT_EQ(v->nav->cima(), cantar()) << "Escape went on to the navigator";
}

TEST_F(VistaFiestaPrueba, UnaCancionQueNoAbreSaleConEscapeSinPuntos) {
    // Set before the turn starts, because the tracks are loaded as the screen opens. No take ever
    // runs, so empezarTurno() would fail here and the steps are written out.
    motor.pistaQueFalla = 0;
    motor.error = QStringLiteral("roto");
    fiesta().apuntar(idCancion, QStringLiteral("Ana"), QStringLiteral("cli-ana"));
    QTest::keyClick(fiestaP, Qt::Key_Return);
    ASSERT_TRUE(cantar());
    ASSERT_TRUE(esperarHasta(
        [&] { return cantar()->estado() && cantar()->estado()->error.has_value(); }, 10000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(cantar()->vistaFiesta());
    EXPECT_TRUE(vista().error()->isVisible());
    EXPECT_EQ(vista().error()->text(), *estado().error);
    QTest::keyClick(cantar()->vistaFiesta(), Qt::Key_Escape);
    // With no take to score, Escape leaves directly: no card, no ranking entry and no current turn
    // left behind.
    ASSERT_TRUE(esperarHasta([&] { return v->nav->cima() == fiestaP; }));
    EXPECT_TRUE(fiesta().ranking().empty());
    EXPECT_EQ(fiesta().actual(), nullptr);
}

TEST_F(VistaFiestaPrueba, SinServidorNoHayQrYLaLetraEscalaConLaAltura) {
    // A party whose server never opened.
    Fiesta sinServidor([] { return std::vector<CancionFiesta>{}; });
    auto turno = std::make_shared<Turno>();
    turno->nombre = QStringLiteral("Sol");
    turno->ajuste = 2;
    // The adapter and its party live on this test's stack while the screen keeps a pointer to the
    // adapter, so the screen has to be destroyed before the test returns.
    TurnoFiesta adaptador(sinServidor, turno);
    auto* p = v->empujar(new PantallaCantar(v->entorno->canciones().front(), &adaptador, &motor));
    ASSERT_TRUE(esperarHasta([&] { return p->estado() && p->estado()->tomaActiva; }, 10000));
    QCoreApplication::processEvents();
    VistaFiesta& vf = *p->vistaFiesta();
    EXPECT_FALSE(vf.qr()->isVisible());
    EXPECT_FALSE(vf.pideTuya()->isVisible());
    EXPECT_TRUE(vf.tono()->isVisible()) << "key +2";
    EXPECT_TRUE(vf.tono()->text().startsWith(l10n::tr().tono() + ": "));
    // The scale is the height over 540, held between 1 and 2.6: 400 gives 0.74 and is raised to 1,
    // 1080 gives 2, 1404 gives exactly 2.6, and 2000 gives 3.7 and is cut to 2.6. Each height is
    // checked in the plain function and in a resized view.
    for (auto [alto, escala] :
         {std::pair{400, 1.0}, {540, 1.0}, {1080, 2.0}, {1404, 2.6}, {2000, 2.6}}) {
        EXPECT_DOUBLE_EQ(VistaFiesta::escalaLetra(alto), escala) << alto;
        v->scope->resize(1000, alto);
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(vf.escala(), escala) << alto;
    }
    p->cerrar();
    // Closing may leave the deletion for later; this carries it out now, while the adapter, the
    // turn and the party still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(VistaFiestaPrueba, FotoA1920x1080) {
    v->scope->resize(1920, 1080);
    empezarTurno();
    fiesta().apuntar(idCancion, QStringLiteral("Bea"), QStringLiteral("cli-bea"));
    motor.res = resultado(3820, 1, 4);
    // The position is set directly, as the picture needs no frame count; the wait below gives the
    // view its frames.
    motor.pos = 6.2;
    // The singer's frames around the now line.
    std::vector<Trama> tramas;
    // A hundred frames 0.02 s apart run from 4.2 to 6.18 s, just short of the position at 6.2, so
    // the sung line reaches the present moment. The pitch sways by 0.3 of a semitone around MIDI
    // 57, which makes it a curve and not a flat line.
    for (int i = 0; i < 100; ++i) {
        Trama t;
        t.tiempo = 4.2 + i * 0.02;
        t.midi = 57 + 0.3 * std::sin(i * 0.2);
        t.sonora = true;
        t.nota = 0;
        tramas.push_back(t);
    }
    motor.tramas.push_back(tramas);
    QTest::qWait(60);
    v->foto("fiesta_vista_1920.png");
}

}  // namespace
