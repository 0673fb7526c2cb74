// The party screen offscreen with a real party and web server on loopback,
// an injected song listing and a stand-in singing screen: opening without a
// network, the start by hand and the countdown, removals and closing during
// the count, skipped songs, the queue's and ranking's limits, manual
// sign-ups, full screen and Escape; pictures of the wide, narrow and
// full-screen layouts.
#include "pantallas/fiesta/pantalla_fiesta.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "comun/aviso.h"
#include "comun/barra_superior.h"
#include "comun/boton_escena.h"
#include "comun/dialogo_escena.h"
#include "comun/ventana.h"
#include "pantallas/cantar/turno_cantar.h"
#include "pantallas/fiesta/dialogo_apuntar.h"
#include "pantallas/fiesta/vista_qr.h"
#include "soporte/ajustes_ventana.h"

using namespace velisto::prueba;

namespace {

// Hands back a future that is already finished, so the party's address lookup answers at once and
// never touches the network. An empty optional passes through unchanged, and that is how the test
// without a network gets its error.
QFuture<std::optional<QString>> ipFija(std::optional<QString> ip) {
    return QtFuture::makeReadyFuture(std::move(ip));
}

// A singing screen that only remembers its turn; the test ends it.
class CantarFalso : public Pantalla {
  public:
    // Keeps a copy of the song but only a plain pointer to the turn, which this class never
    // deletes. Whoever pushes the screen has to keep the turn alive for as long as a test reads it
    // through here.
    CantarFalso(const Cancion& c, TurnoCantar* t) : cancion(c), turno(t) {}
    Cancion cancion;
    TurnoCantar* turno;
};

// Each test gets its own window, three songs with the ids c0, c1 and c2, and the options for a
// party screen, which abrir() pushes. Entries in `abiertas` are never taken out, so its size
// counts the turns started so far. A screen that has been closed may be gone, so only the entry of
// the turn that is still open should be dereferenced.
struct PantallaFiestaPrueba : ::testing::Test {
    std::unique_ptr<VentanaPrueba> v;
    std::vector<Cancion> canciones;
    // Read when the lookup runs, not when the options are built, so a test that wants another
    // answer must change it before abrir().
    std::optional<QString> ip = QStringLiteral("192.168.77.1");
    std::vector<CantarFalso*> abiertas;
    PantallaFiesta* p = nullptr;
    // Once set, the next call for the song listing throws; a test can flip it after the party is
    // already open.
    bool listadoRoto = false;

    // The scope takes the object name that Ventana declares before any test calls Ventana's static
    // full-screen functions.
    void SetUp() override {
        v = std::make_unique<VentanaPrueba>("pantalla_fiesta");
        v->scope->setObjectName(QString::fromLatin1(Ventana::kNombre));
        const QStringList titulos = {QStringLiteral("Alba"), QStringLiteral("Bruma"),
                                     QStringLiteral("Cielo & mar")};
        // The index gives both the folder and the id: Alba is c0, Bruma is c1 and "Cielo & mar" is
        // c2, whose title carries an ampersand. The tests rely on this pairing when they expect a
        // title for an id.
        for (int i = 0; i < titulos.size(); ++i) {
            const QString carpeta = v->base + QStringLiteral("/canciones/c%1").arg(i);
            QDir().mkpath(carpeta);
            QFile f(carpeta + "/manifest.json");
            f.open(QIODevice::WriteOnly);
            f.write(
                QStringLiteral(
                    R"({"formato":"velisto-paquete","version_formato":1,"id":"c%1","titulo":"%2"})")
                    .arg(i)
                    .arg(titulos[i])
                    .toUtf8());
            // QFile buffers what is written, so the manifest has to be closed before
            // Cancion::abrir reads it from disk.
            f.close();
            canciones.push_back(Cancion::abrir(carpeta));
        }
    }
    // Full screen goes through static functions and could reach into the next test, so it is left
    // here while the window still exists.
    void TearDown() override {
        if (Ventana::completa()) Ventana::pantallaCompleta(false);
        v.reset();
    }

    // The lambdas capture the fixture and look at its members each time they are called, so
    // changes made after the screen is open still count.
    PantallaFiesta::Opciones opciones() {
        PantallaFiesta::Opciones o;
        // A count of ten steps then takes about 100 ms instead of the time a guest would see.
        o.modelo.periodoCuentaMs = 10;
        // With port 0 the system picks a free port, so test runs side by side do not collide. The
        // real number must be read back from the party.
        o.modelo.fiesta.puertos = {0};
        o.modelo.fiesta.buscarIp = [this] { return ipFija(ip); };
        // Returns a fresh copy on each call: a song erased from `canciones` is missing the next
        // time the party asks.
        o.canciones = [this] {
            if (listadoRoto)
                throw ErrorArchivo(QStringLiteral("Sin biblioteca"), QStringLiteral("/x"));
            return canciones;
        };
        // Remembers the screen before returning it, so a test can look at it as soon as the turn
        // has started. The party screen is the one that pushes it.
        o.cantar = [this](const Cancion& c, TurnoCantar* t) {
            auto* s = new CantarFalso(c, t);
            abiertas.push_back(s);
            return s;
        };
        return o;
    }

    // Pass false when the server is not going to open, since the wait would only time out. The
    // ASSERT leaves this helper and not the test that called it, so a failed wait is reported
    // while the test goes on.
    void abrir(bool esperarServidor = true) {
        p = v->empujar(new PantallaFiesta(opciones()));
        if (esperarServidor) ASSERT_TRUE(esperarHasta([&] { return p->modelo().abierta(); }));
    }
    Fiesta& fiesta() { return p->modelo().fiesta(); }
    void apuntar(const QString& cancion, const QString& nombre,
                 const QString& cliente = QStringLiteral("cli-1")) {
        fiesta().apuntar(cancion, nombre, cliente);
    }
    // Gives null when nothing has that name and type. Where several rows share a name, as in the
    // queue and the ranking, it gives the first one found.
    template <class W = QWidget>
    W* hijo(const char* nombre) {
        return p->findChild<W*>(QString::fromLatin1(nombre));
    }
    // A missing label yields a marker text, so the comparison fails with a readable message
    // instead of a null dereference.
    QString texto(const char* nombre) {
        auto* l = hijo<QLabel>(nombre);
        return l ? l->text() : QStringLiteral("<none>");
    }
    QString textoBoton(const char* nombre) {
        auto* b = hijo<QAbstractButton>(nombre);
        return b ? b->text() : QStringLiteral("<none>");
    }
    // Ends the open turn, scored when `puntos` is given.
    void terminarTurno(std::optional<int> puntos) {
        ASSERT_FALSE(abiertas.empty());
        CantarFalso* s = abiertas.back();
        // The score is written before the screen closes, so the ranking already has its entry when
        // the turn ends. The countdown tests depend on that order: without an entry the next turn
        // waits to be started by hand.
        if (puntos) s->turno->anotar(s->turno->nombre(), s->cancion.titulo(), *puntos);
        s->cerrar();
    }
};

TEST_F(PantallaFiestaPrueba, SinRedMuestraElErrorYNingunMando) {
    // The address must be emptied before the screen opens, because opening is what starts the
    // lookup.
    ip.reset();
    abrir(false);
    ASSERT_TRUE(esperarHasta([&] { return p->modelo().error().has_value(); }));
    // The wait above watches the model alone; one more pass of the event loop lets queued widget
    // updates run before the body is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(p->cuerpoActual()->objectName(), QStringLiteral("errorFiesta"));
    EXPECT_EQ(texto("errorFiesta"), l10n::tr().esteEquipoNoEstaConectado());
    EXPECT_FALSE(p->botonMando()->isVisible());
    EXPECT_TRUE(p->barra()->isVisible());
}

// Follows the first turn of a party. With an empty ranking a sign-up only enables the start
// button, and Return then does what the button offers.
TEST_F(PantallaFiestaPrueba, SinRankingElPrimerTurnoEmpiezaAMano) {
    abrir();
    EXPECT_TRUE(p->botonMando()->isVisible());
    EXPECT_FALSE(hijo<QAbstractButton>("empezar")->isEnabled());
    EXPECT_EQ(textoBoton("empezar"), l10n::tr().esperandoAlguienApunte());
    EXPECT_EQ(texto("nadieTodavia"), l10n::tr().nadieTodavia());
    auto* qr = hijo<VistaQr>("qrInvitados");
    ASSERT_TRUE(qr);
    // Both addresses are optionals; they can be dereferenced here because abrir() has waited for
    // the server.
    EXPECT_EQ(qr->texto(), *fiesta().direccion());
    EXPECT_EQ(texto("direccionInvitados"), *fiesta().direccion());

    apuntar("c0", "Ana");
    EXPECT_FALSE(p->modelo().contando()) << "a sign-up before any score starts a countdown";
    EXPECT_EQ(textoBoton("empezar"), l10n::tr().empezar("Ana"));
    EXPECT_TRUE(hijo<QAbstractButton>("empezar")->isEnabled());
    EXPECT_EQ(texto("cabeceraCola"), l10n::tr().cola2(1));

    // The turn opens inside the key event, so the checks below need no wait.
    QTest::keyClick(p, Qt::Key_Return);
    ASSERT_EQ(abiertas.size(), 1u);
    EXPECT_EQ(abiertas[0]->cancion.id(), QStringLiteral("c0"));
    EXPECT_EQ(abiertas[0]->turno->nombre(), QStringLiteral("Ana"));
    EXPECT_EQ(v->nav->cima(), abiertas[0]);
    EXPECT_TRUE(p->modelo().cantando());
    // A second start while the turn is open does nothing.
    apuntar("c1", "Bea");
    // Bea is in the queue by now, so an ignored call shows as a count of screens that stays at
    // one.
    p->modelo().siguiente();
    EXPECT_EQ(abiertas.size(), 1u);
    EXPECT_FALSE(p->modelo().contando());
}

// Walks the whole countdown: a scored turn starts it, the `esperar` button halts it, a new sign-up
// restarts it and its end opens the next turn.
TEST_F(PantallaFiestaPrueba, TrasUnTurnoPuntuadoCuentaDeDiezYEsperarLaPara) {
    abrir();
    apuntar("c0", "Ana");
    apuntar("c1", "Bea", "cli-2");
    p->modelo().siguiente();
    terminarTurno(4200);
    EXPECT_EQ(fiesta().actual(), nullptr);
    // Two things had to hold for this: Ana's 4200 is in the ranking and Bea is waiting.
    ASSERT_TRUE(p->modelo().contando());
    EXPECT_EQ(p->modelo().segundos(), 10);
    EXPECT_EQ(texto("preparate"), l10n::tr().preparate("Bea", "Bruma"));
    EXPECT_EQ(texto("empiezaS"), l10n::tr().empiezaS(10));

    // `esperar` stops it; a later sign-up (the ranking has an entry) starts
    // a new count from 10.
    hijo<QAbstractButton>("esperar")->click();
    EXPECT_FALSE(p->modelo().contando());
    EXPECT_EQ(textoBoton("empezar"), l10n::tr().empezar("Bea"));
    // Cris joins behind Bea, so the sign-up restarts the count but the turn it leads to is still
    // Bea's.
    apuntar("c2", "Cris", "cli-3");
    ASSERT_TRUE(p->modelo().contando());
    EXPECT_EQ(p->modelo().segundos(), 10);

    // The count runs out and starts Bea's turn. Every tick is seen as the
    // model's timer makes it (connected after the model's own slot): a poll
    // from the test's loop skips ticks on a busy machine.
    std::vector<int> vistos;
    // Only running timers are hooked, so this has to come after the count has begun. Qt calls
    // slots in the order they were connected, so the value read is the one the model has just
    // lowered.
    for (QTimer* t : p->modelo().findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (t->isActive())
            QObject::connect(t, &QTimer::timeout, &p->modelo(),
                             [&] { vistos.push_back(p->modelo().segundos()); });
    ASSERT_TRUE(esperarHasta([&] { return abiertas.size() == 2; }));
    EXPECT_EQ(abiertas[1]->turno->nombre(), QStringLiteral("Bea"));
    EXPECT_FALSE(p->modelo().contando());
    // Ten ticks from 10: the first is recorded as 9, and the tick that opens Bea's turn as 0.
    EXPECT_EQ(vistos, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // The ranking shows the scored turn.
    EXPECT_EQ(texto("lineaRanking"), QStringLiteral("Ana · 4200"));
}

// Ana's turn has already left the queue, so the one `quitar` button belongs to Bea. Removing her
// hides the card at once, while the count itself is only required to end without opening anything.
TEST_F(PantallaFiestaPrueba, QuitarElUltimoTurnoDuranteLaCuentaNoEmpiezaNada) {
    abrir();
    apuntar("c0", "Ana");
    apuntar("c1", "Bea", "cli-2");
    p->modelo().siguiente();
    terminarTurno(3000);
    ASSERT_TRUE(p->modelo().contando());
    hijo<QAbstractButton>("quitar")->click();
    EXPECT_TRUE(fiesta().cola().empty());
    EXPECT_FALSE(hijo<QWidget>("tarjetaCuenta")->isVisible());
    EXPECT_FALSE(hijo<QAbstractButton>("empezar")->isEnabled());
    ASSERT_TRUE(esperarHasta([&] { return !p->modelo().contando(); }));
    // The one screen is Ana's finished turn.
    EXPECT_EQ(abiertas.size(), 1u);
    EXPECT_FALSE(p->modelo().cantando());
}

TEST_F(PantallaFiestaPrueba, CerrarDuranteLaCuentaNoEmpiezaNadaYLaDireccionMuere) {
    abrir();
    // Read before closing, because the party goes away with its screen.
    const quint16 puerto = *fiesta().puerto();
    apuntar("c0", "Ana");
    apuntar("c1", "Bea", "cli-2");
    p->modelo().siguiente();
    terminarTurno(3000);
    ASSERT_TRUE(p->modelo().contando());
    {
        // Shows that the port answers while the party is open; without this the failed connection
        // at the end would prove nothing. The block drops this client before the screen closes.
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, puerto);
        EXPECT_TRUE(s.waitForConnected(2000));
    }
    // Turns null when the screen is destroyed. After the close `p` may dangle, so nothing below
    // uses it.
    QPointer<PantallaFiesta> yo(p);
    p->cerrar();
    // Roughly the length of a full count of ten 10 ms steps, so a count that survived the close
    // would have time to open Bea's turn. It also lets the deferred deletion run.
    QTest::qWait(100);
    EXPECT_EQ(abiertas.size(), 1u);
    EXPECT_FALSE(yo) << "the screen outlived its close";
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, puerto);
    EXPECT_FALSE(s.waitForConnected(500)) << "the guests' address still answers";
}

// The party asks for the listing again when a turn starts. Ana's song is no longer in it, so her
// turn is dropped without a screen and the same call goes on to Bea.
TEST_F(PantallaFiestaPrueba, UnaCancionBorradaSeSaltaYEmpiezaLaSiguiente) {
    abrir();
    apuntar("c0", "Ana");
    apuntar("c1", "Bea", "cli-2");
    canciones.erase(canciones.begin());  // Alba leaves the library
    p->modelo().siguiente();
    ASSERT_EQ(abiertas.size(), 1u);
    EXPECT_EQ(abiertas[0]->turno->nombre(), QStringLiteral("Bea"));
    // Ana was skipped and Bea is singing, so nobody is left waiting.
    EXPECT_TRUE(fiesta().cola().empty());
}

// The listing throws while the turn is being started. The turn must not stay current, or the party
// would be stuck singing with no screen, and the exception's message becomes the notice.
TEST_F(PantallaFiestaPrueba, UnaBibliotecaIlegibleTerminaElTurnoConUnAviso) {
    abrir();
    apuntar("c0", "Ana");
    listadoRoto = true;
    p->modelo().siguiente();
    EXPECT_TRUE(abiertas.empty());
    EXPECT_EQ(fiesta().actual(), nullptr);
    EXPECT_FALSE(p->modelo().cantando());
    ASSERT_TRUE(Aviso::actual(p));
    EXPECT_EQ(Aviso::actual(p)->texto(), QStringLiteral("Sin biblioteca"));
    // The manual sign-up's song list: the notice, no dialog.
    p->apuntarAMano();
    EXPECT_EQ(p->window()->findChild<DialogoApuntar*>(), nullptr);
}

// Each guest has a client id of their own, since one client can hold only three places in the
// queue. The ranking is empty, so no countdown takes a turn away while the rows are counted.
TEST_F(PantallaFiestaPrueba, OnceTurnosMuestranOchoYMasTres) {
    abrir();
    for (int i = 0; i < 11; ++i)
        apuntar(QStringLiteral("c%1").arg(i % 3), QStringLiteral("N%1").arg(i),
                QStringLiteral("cli-%1").arg(i));
    // The last of eleven, N10, gets a vote from another guest; a single vote is enough to pass ten
    // turns with none.
    fiesta().votar(fiesta().cola().back()->id, QStringLiteral("cli-0"));
    QCoreApplication::processEvents();
    // findChildren returns hidden rows too, so only visible ones are counted: 8 of 11, which
    // leaves the 3 in the line below them.
    int visibles = 0;
    for (auto* f : p->findChildren<QWidget*>(QStringLiteral("filaCola")))
        visibles += f->isVisible() ? 1 : 0;
    EXPECT_EQ(visibles, 8);
    EXPECT_EQ(texto("mas"), l10n::tr().mas(3));
    EXPECT_EQ(texto("cabeceraCola"), l10n::tr().cola2(11));
    // The voted turn leads the queue, with its heart.
    EXPECT_EQ(texto("nombreTurno"), QStringLiteral("N10"));
    EXPECT_EQ(texto("votosTurno"), QStringLiteral("♥ 1"));
}

// Scores go in from worst to best, S0 with 1000 up to S6 with 7000, so the order shown cannot come
// from insertion. The five rows are S6 down to S2, and the first three get medals.
TEST_F(PantallaFiestaPrueba, ElRankingMuestraCincoConMedallas) {
    abrir();
    for (int i = 0; i < 7; ++i)
        fiesta().anotar(QStringLiteral("S%1").arg(i), QStringLiteral("T"), 1000 * (i + 1));
    QCoreApplication::processEvents();
    QStringList marcas, lineas;
    for (auto* l : p->findChildren<QLabel*>(QStringLiteral("marcaRanking"))) marcas << l->text();
    for (auto* l : p->findChildren<QLabel*>(QStringLiteral("lineaRanking"))) lineas << l->text();
    EXPECT_EQ(marcas, (QStringList{"🥇", "🥈", "🥉", "4", "5"}));
    EXPECT_EQ(lineas.front(), QStringLiteral("S6 · 7000"));
    EXPECT_EQ(lineas.size(), 5);
}

// Sign-ups by hand all use the host's client id, so the limit of three per client applies to the
// host as well: the fourth is refused with a notice and the queue stays at three.
TEST_F(PantallaFiestaPrueba, ElCuartoApuntadoAManoEsUnAviso) {
    abrir();
    for (int i = 0; i < 4; ++i) {
        p->apuntarAMano();
        auto* d = p->window()->findChild<DialogoApuntar*>();
        ASSERT_TRUE(d);
        d->campoNombre()->setText(QStringLiteral("Mano %1").arg(i));
        d->lista()->setCurrentIndex(i % 3);
        d->findChild<QPushButton*>(QStringLiteral("apuntar"))->click();
        // Destroys the dialog just closed. Otherwise the next round's search could find the old
        // one and type into it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const auto cola = fiesta().cola();
    ASSERT_EQ(cola.size(), 3u);
    for (const auto& t : cola) {
        EXPECT_EQ(t->cliente, fiesta().clienteAnfitrion());
        EXPECT_EQ(t->voz, VozRapida::original);
        EXPECT_EQ(t->ajuste, 0);
    }
    // Nobody has voted, so the queue keeps the order of arrival and the third entry is the third
    // song.
    EXPECT_EQ(cola[2]->cancion, QStringLiteral("c2"));
    ASSERT_TRUE(Aviso::actual(p));
    EXPECT_EQ(Aviso::actual(p)->texto(), l10n::tr().yaTienesCancionesColaEspera());
}

// Escape only ever undoes full screen here; with nothing to undo it is swallowed, so a stray key
// cannot end the party.
TEST_F(PantallaFiestaPrueba, F11DosVecesYEscapeNoSaleDeLaFiesta) {
    abrir();
    QTest::keyClick(p, Qt::Key_Escape);
    EXPECT_EQ(v->nav->cima(), p) << "Escape left the party screen";
    QTest::keyClick(p, Qt::Key_F11);
    EXPECT_TRUE(Ventana::completa());
    EXPECT_FALSE(p->barra()->isVisible());
    QTest::keyClick(p, Qt::Key_F11);
    EXPECT_FALSE(Ventana::completa());
    EXPECT_TRUE(p->barra()->isVisible());
    // In full screen Escape leaves it, and stays on the screen.
    QTest::keyClick(p, Qt::Key_F11);
    QTest::keyClick(p, Qt::Key_Escape);
    EXPECT_FALSE(Ventana::completa());
    EXPECT_EQ(v->nav->cima(), p);
    // The host remote dialog shows the host address.
    p->abrirMando();
    auto* qr = p->window()->findChild<VistaQr*>(QStringLiteral("qrAnfitrion"));
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->texto(), *fiesta().direccionAnfitrion());
    EXPECT_EQ(qr->lado(), 220);
}

TEST_F(PantallaFiestaPrueba, FotosAnchaEstrechaYCompleta) {
    abrir();
    const QStringList nombres = {"Ana",  "Bea", "Carla", "Dani", "Eva",
                                 "Fran", "Gus", "Hugo",  "Inés", "Juan"};
    for (int i = 0; i < nombres.size(); ++i)
        apuntar(QStringLiteral("c%1").arg(i % 3), nombres[i], QStringLiteral("cli-%1").arg(i));
    // Dani, fourth to sign up, gets a vote, so the pictures show a turn that moved to the front.
    fiesta().votar(fiesta().cola()[3]->id, QStringLiteral("cli-0"));
    fiesta().anotar(QStringLiteral("Zoe"), QStringLiteral("Alba"), 6120);
    fiesta().anotar(QStringLiteral("Leo"), QStringLiteral("Bruma"), 5480);
    fiesta().anotar(QStringLiteral("Mar"), QStringLiteral("Cielo & mar"), 3900);
    fiesta().anotar(QStringLiteral("Olga"), QStringLiteral("Alba"), 2100);
    // The sign-ups came while the ranking was empty and started nothing; it is the scores that set
    // the count going for those already waiting.
    ASSERT_TRUE(p->modelo().contando());
    v->scope->resize(1280, 720);
    QCoreApplication::processEvents();
    EXPECT_TRUE(p->amplio());
    // The side is 55% of the body's height less 48, held between 200 and 420: a body 600 high
    // gives 0.55 * 552 = 303. The expectation takes the real height, so it does not depend on how
    // tall the bar is.
    EXPECT_EQ(p->ladoQr(),
              std::clamp(static_cast<int>(0.55 * (p->cuerpoActual()->height() - 48)), 200, 420));
    v->foto("fiesta_ancha.png");
    // Without this the count would run out and a singing screen would cover the layouts still to
    // be pictured.
    p->modelo().pararCuenta();
    v->scope->resize(700, 900);
    QCoreApplication::processEvents();
    EXPECT_FALSE(p->amplio());
    EXPECT_EQ(p->ladoQr(), 220);
    v->foto("fiesta_estrecha.png");
    auto* desplazar = hijo<QScrollArea>("desplazarCola");
    ASSERT_TRUE(desplazar);
    // The ranking lies below the queue in the narrow layout, so the second picture is taken with
    // the area scrolled to its end.
    desplazar->verticalScrollBar()->setValue(desplazar->verticalScrollBar()->maximum());
    v->foto("fiesta_estrecha_ranking.png");
    // Started again so that the full-screen picture shows the countdown card.
    p->modelo().empezarCuenta();
    p->completa();
    // The offscreen screen is smaller than a television: the window is
    // given a 1080p size while the application holds it in full screen.
    ASSERT_TRUE(Ventana::completa());
    // The window state is cleared first so that the new size can take effect; the check before it
    // has already seen the application in full screen.
    v->scope->setWindowState(Qt::WindowNoState);
    v->scope->resize(1920, 1080);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(p->escalaTexto(), 1.8);
    // By the wide layout's rule a body 1080 high would give 567, so this is the upper limit at
    // work.
    EXPECT_EQ(p->ladoQr(), 420);
    v->foto("fiesta_completa.png");
}

// A guest named "Tom & Jerry": the start button's label is doubled for the
// push-button rule, which the painted button drew as it stood ("Tom &&
// Jerry"). It shows the name, is no wider than that, and takes no shortcut.
TEST_F(PantallaFiestaPrueba, UnNombreConYSeVeTalCualEnElBotonDeEmpezar) {
    abrir();
    v->foto("fiesta_esperando.png");  // the start button disabled, and looking it
    apuntar("c0", "Tom & Jerry");
    auto* b = hijo<BotonEscena>("empezar");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->etiquetaVisible(), l10n::tr().empezar("Tom & Jerry"));
    // The width is asked for with the doubled ampersand, the form the button holds, and must match
    // what is drawn, where the pair is one character.
    EXPECT_EQ(b->sizeHint().width(), b->anchoPara(l10n::tr().empezar("Tom && Jerry")));
    // Two ampersands draw as one and four as two, so the second text must be wider; a measure that
    // dropped them altogether would make both equal.
    EXPECT_LT(b->anchoPara(QStringLiteral("Tom && Jerry")),
              b->anchoPara(QStringLiteral("Tom &&&& Jerry")));
    // Qt makes a shortcut from a single ampersand and the character after it; the doubled one
    // leaves none.
    EXPECT_TRUE(b->shortcut().isEmpty());
    v->foto("fiesta_nombre_y.png");
}

}  // namespace
