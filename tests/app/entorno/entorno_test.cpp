// The application environment against the fake core: lazy services, latency
// routing, stem release and the shut-down.
#include "entorno.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPromise>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "l10n/idioma.h"
#include "soporte/app_qt.h"
#include "soporte/archivos_qt.h"
#include "soporte/direcciones_locales.h"
#include "soporte/nucleo_falso_control.h"
#include "soporte/servidor_falso.h"

namespace {

using velisto::prueba::escribirBytes;

// Both the call log and the script of the fake core are reached through this. In the log a live
// engine handle is written as h and a null one as 0, so "vn_reproducir 0" is a call that reached
// the core with no engine behind it.
velisto::prueba::NucleoFalso& falso() {
    return velisto::prueba::NucleoFalso::en(VELISTO_NUCLEO_FALSO);
}

// Runs the event loop until the future is done (at most 20 s, for a loaded
// machine).
void esperar(const QFuture<void>& f) {
    // Giving up after the limit is silent, so a test that depends on the result must still check
    // isFinished() itself. Turning the loop here, instead of blocking on the future, lets timers
    // and queued continuations of this thread run; a shut-down that needs them would otherwise
    // hang.
    QElapsedTimer t;
    t.start();
    while (!f.isFinished() && t.elapsed() < 20000) QCoreApplication::processEvents();
}

// A stand-in for the phone-microphone receiver: connected or not, and a
// shut-down that records when it ran and may fail.
class ReceptorFalso : public ReceptorRemoto {
  public:
    // The vector is borrowed, not copied: it must outlive the receiver, which the fixture ensures
    // by destroying the environment in TearDown while its members still exist.
    explicit ReceptorFalso(std::vector<std::string>* eventos) : eventos_(eventos) {}
    bool conectado() const override { return conectadoAhora; }
    // The event is recorded before any failure is produced, so a shut-down that throws still shows
    // that it was reached. The recorded text also tells the order: a vn_destruir already in the
    // log turns it into "receptor tras destruir", which fails the comparisons with plain
    // "receptor".
    QFuture<void> cerrar() override {
        // The engine must still be there when the receiver stops.
        eventos_->push_back(falso().llamadas("vn_destruir").empty() ? "receptor"
                                                                    : "receptor tras destruir");
        if (lanzar) throw std::runtime_error("socket roto");
        // With no function set the receiver stops at once; a test sets one to return a future that
        // fails or ends later.
        return cierre ? cierre() : QtFuture::makeReadyFuture();
    }
    void cambiar() { Q_EMIT cambiado(); }

    bool conectadoAhora = false;
    // Makes cerrar() throw straight from the call, a different path from returning a future that
    // holds an exception.
    bool lanzar = false;
    std::function<QFuture<void>()> cierre;

  private:
    std::vector<std::string>* eventos_;
};

// Gives each test a fresh environment over its own temporary folder and the fake core. The engine
// is not made here, so a test can set a script first and decide when nucleo() is first called.
class EntornoPrueba : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // must be static like the application itself.
        static int argc = 1;
        static char nombre[] = "app_entorno";
        static char* argv[] = {nombre, nullptr};
        static QApplication app(argc, argv);
        // Texts depend on the current language, which is global state: a test that switches it has
        // to put Spanish back for those that follow.
        l10n::ponerIdioma(QString("es"));
    }
    void SetUp() override {
        ASSERT_TRUE(falso().abierto());
        base = QString::fromStdString(velisto::prueba::carpetaTemporal("entorno"));
        // The folders must be set before the environment is built, since it creates its data
        // folder on construction. LOCALAPPDATA is what places the components under base +
        // "/local/Velisto".
        setenv("APPDATA", (base + "/roaming").toUtf8().constData(), 1);
        setenv("LOCALAPPDATA", (base + "/local").toUtf8().constData(), 1);
        // Setting a script also empties the call log. Tests repeat guion("") after making the
        // engine so that its creation calls drop out and the log holds just what follows.
        falso().guion("");
        direcciones = std::make_unique<velisto::prueba::DireccionesLocales>();
        entorno = std::make_unique<Entorno>();
    }
    // The environment's network clients are deleted later: let that happen
    // while the application (a static of the suite) still exists, or their
    // HTTP threads outlive it at exit.
    void TearDown() override {
        // Destroyed by hand rather than with the fixture's members: the receiver it owns points to
        // eventos, which is declared later and would be destroyed earlier.
        entorno.reset();
        // Aborted exchanges finish and delete themselves over a few turns
        // of the event loop.
        for (int i = 0; i < 20; ++i) {
            // Deferred deletes are sent by type because a loop turned by hand, with no exec()
            // running, may hold them back.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QTest::qWait(10);
        }
    }
    // The receiver handed to the environment; the environment owns it.
    ReceptorFalso* conReceptor() {
        // The raw pointer is taken before the move empties r. It stays usable until the
        // environment is destroyed. Call this once per environment, as a second receiver is
        // refused with std::logic_error.
        auto r = std::make_unique<ReceptorFalso>(&eventos);
        ReceptorFalso* p = r.get();
        entorno->ponerReceptor(std::move(r));
        return p;
    }

    QString base;
    std::unique_ptr<velisto::prueba::DireccionesLocales> direcciones;
    std::unique_ptr<Entorno> entorno;
    std::vector<std::string> eventos;
};

}  // namespace

// Building the environment creates the songs folder but reads no file and makes no engine.
// Settings and history are loaded on first use, and later calls give back the same object, so
// references to them can be kept.
TEST_F(EntornoPrueba, ServiciosPerezosos) {
    EXPECT_TRUE(QFileInfo(entorno->carpetaDatos() + "/canciones").isDir());
    EXPECT_EQ(entorno->componentes().carpeta(), base + "/local/Velisto");
    // Files written after construction are seen: nothing was read yet.
    escribirBytes(entorno->carpetaDatos() + "/ajustes.json", R"({"dificultad":2})");
    escribirBytes(entorno->carpetaDatos() + "/historial.json",
                  R"({"intentos":[{"cancion":"a","fecha":"2026-01-01T10:00:00Z","total":4000}]})");
    EXPECT_EQ(entorno->ajustes().dificultad, 2);
    EXPECT_EQ(entorno->historial().intentos().size(), 1u);
    EXPECT_EQ(&entorno->historial(), &entorno->historial());
    EXPECT_FALSE(entorno->nucleoCreado());
    EXPECT_TRUE(falso().llamadas().empty()) << "no engine before the first read";
}

// The exact list fixes the creation sequence: create, ask for the last error, then turn formants
// on. The error is asked for even when creation works, because that is how a device that did not
// open is noticed.
TEST_F(EntornoPrueba, ElMotorSeHaceUnaVezConFormantes) {
    Nucleo& n = entorno->nucleo();
    EXPECT_EQ(&entorno->nucleo(), &n);
    EXPECT_EQ(falso().llamadas(), (std::vector<std::string>{"vn_crear 48000 0", "vn_ultimo_error h",
                                                            "vn_fijar_formantes h 1"}));
    EXPECT_FALSE(entorno->avisoAudio());
}

// A device failure is not a creation failure: nucleo() returns normally and the core's text is
// kept unchanged as a notice. Compare the null handle below, which throws.
TEST_F(EntornoPrueba, UnDispositivoQueNoAbreDejaElTextoDelNucleo) {
    falso().guion("error no se pudo abrir la salida de audio");
    entorno->nucleo();
    ASSERT_TRUE(entorno->avisoAudio());
    EXPECT_EQ(*entorno->avisoAudio(), "no se pudo abrir la salida de audio");
}

TEST_F(EntornoPrueba, ElInterruptorDePruebaEligeElAudioNulo) {
    // A second environment beside the fixture's. The latter has made no engine, so the single
    // vn_crear belongs to this one; its last argument changes from 0 to 1 with the option.
    Entorno conNulo(OpcionesEntorno{true});
    conNulo.nucleo();
    EXPECT_EQ(falso().llamadas("vn_crear"), std::vector<std::string>{"vn_crear 48000 1"});
}

// A null handle becomes ErrorNucleo and nothing is stored, so the next call tries again instead of
// returning a broken engine or repeating the old error.
TEST_F(EntornoPrueba, UnFalloAlCrearSeReintenta) {
    falso().guion("crear nulo");
    EXPECT_THROW(entorno->nucleo(), ErrorNucleo);
    EXPECT_FALSE(entorno->nucleoCreado());
    falso().guion("");
    entorno->nucleo();
    EXPECT_TRUE(entorno->nucleoCreado());
}

TEST_F(EntornoPrueba, SoltarPistasNoCreaElMotor) {
    entorno->soltarPistas();
    EXPECT_FALSE(entorno->nucleoCreado());
    EXPECT_TRUE(falso().llamadas().empty());
    entorno->nucleo();
    falso().guion("");
    entorno->soltarPistas();
    // With an engine, playback is paused before the three tracks are closed. The first half of the
    // test shows that the same call without an engine reaches the core with nothing at all.
    EXPECT_EQ(falso().llamadas(),
              (std::vector<std::string>{"vn_pausar h", "vn_cerrar_pista h 0", "vn_cerrar_pista h 1",
                                        "vn_cerrar_pista h 2"}));
}

TEST_F(EntornoPrueba, BorrarCancionSueltaLasPistasYAvisa) {
    const QString carpeta = entorno->biblioteca().carpetaCanciones() + "/s1";
    escribirBytes(carpeta + "/manifest.json",
                  R"({"formato":"velisto-paquete","version_formato":1,"id":"s1","titulo":"Uno"})");
    escribirBytes(carpeta + "/instrumental.opus", "x");
    ASSERT_EQ(entorno->canciones().size(), 1u);
    entorno->nucleo();
    falso().guion("");
    int avisos = 0;
    QObject::connect(entorno.get(), &Entorno::cambiado, [&avisos] { ++avisos; });
    entorno->borrarCancion(entorno->canciones().front());
    // Four calls are the pause and the three track closes of soltarPistas(): deleting a song lets
    // go of its tracks as well as its folder.
    EXPECT_EQ(falso().llamadas().size(), 4u);
    EXPECT_EQ(avisos, 1);
    EXPECT_TRUE(entorno->canciones().empty());
    EXPECT_FALSE(QFileInfo::exists(carpeta));
}

TEST_F(EntornoPrueba, LatenciaSegunElMicroEnUso) {
    ReceptorFalso* r = conReceptor();
    entorno->ajustes().latenciaS = 0.08;
    EXPECT_FALSE(entorno->microPorRed());
    EXPECT_EQ(entorno->latencia(), 0.08);
    entorno->fijarLatencia(0.1);
    EXPECT_EQ(entorno->ajustes().latenciaS, 0.1);
    EXPECT_FALSE(entorno->ajustes().latenciaRedS);

    // No change signal is sent, so the environment has to ask the receiver at the time of the
    // call; a remembered state would be stale here.
    r->conectadoAhora = true;
    EXPECT_TRUE(entorno->microPorRed());
    EXPECT_FALSE(entorno->latencia()) << "the phone's microphone is not calibrated";
    entorno->fijarLatencia(0.25);
    EXPECT_EQ(entorno->ajustes().latenciaRedS, 0.25);
    EXPECT_EQ(entorno->ajustes().latenciaS, 0.1);
    EXPECT_EQ(entorno->latencia(), 0.25);
}

// Screens listen to the environment alone, so a change in the receiver must come out as one
// cambiado of the environment.
TEST_F(EntornoPrueba, ElReceptorAvisaPorElEntornoYEsUnico) {
    ReceptorFalso* r = conReceptor();
    int avisos = 0;
    QObject::connect(entorno.get(), &Entorno::cambiado, [&avisos] { ++avisos; });
    r->cambiar();
    EXPECT_EQ(avisos, 1);
    EXPECT_THROW(entorno->ponerReceptor(std::make_unique<ReceptorFalso>(&eventos)),
                 std::logic_error);
}

TEST_F(EntornoPrueba, GuardarAjustesEscribeYAvisa) {
    int avisos = 0;
    QObject::connect(entorno.get(), &Entorno::cambiado, [&avisos] { ++avisos; });
    entorno->ajustes().retorno = 0.5;
    entorno->guardarAjustes();
    // The write comes before the signal, so listeners are told about settings that are already on
    // disk.
    EXPECT_EQ(avisos, 1);
    EXPECT_EQ(Ajustes::leer(entorno->carpetaDatos() + "/ajustes.json").retorno, 0.5);
    // A write that fails (a folder stands where the file goes) announces
    // nothing.
    QFile::remove(entorno->carpetaDatos() + "/ajustes.json");
    // The extra x inside makes the folder non-empty, so it cannot simply be replaced by the new
    // file.
    QDir().mkpath(entorno->carpetaDatos() + "/ajustes.json/x");
    EXPECT_ANY_THROW(entorno->guardarAjustes());
    EXPECT_EQ(avisos, 1);
}

// Fixes the shut-down order: the cerrando signal, then the receiver, then the engine. Whoever uses
// the engine has to stop while its handle is still valid.
TEST_F(EntornoPrueba, CierreEnOrdenYNadaLlegaDespuesAlMotor) {
    conReceptor();
    entorno->nucleo();
    falso().guion("");
    QObject::connect(entorno.get(), &Entorno::cerrando, [this] {
        eventos.push_back("tickers");
        // A screen's ticker still polling here reaches a live engine...
    });
    QFuture<void> f = entorno->cerrar();
    esperar(f);
    ASSERT_TRUE(f.isFinished());
    EXPECT_EQ(eventos, (std::vector<std::string>{"tickers", "receptor"}));
    EXPECT_EQ(falso().llamadas(), std::vector<std::string>{"vn_destruir h"});
    // ...and after the shut-down every call carries a null handle.
    falso().guion("");
    entorno->nucleo().reproducir();
    entorno->nucleo().leerTramas();
    entorno->soltarPistas();
    // One call to play, one to read frames and four from soltarPistas(): the pause and three
    // closes. They still reach the core, but with the null handle.
    EXPECT_EQ(falso().llamadas().size(), 6u);
    for (const std::string& l : falso().llamadas()) {
        // The space matters: it matches the handle argument and not an h inside a function name.
        EXPECT_EQ(l.find(" h"), std::string::npos) << l;
    }
    // A second close joins the first: nothing is destroyed twice.
    EXPECT_TRUE(entorno->cerrar().isFinished());
    EXPECT_TRUE(falso().llamadas("vn_destruir").empty());
}

TEST_F(EntornoPrueba, ElCierreEsperaAlTrabajoPendienteAntesDelMotor) {
    entorno->nucleo();
    falso().guion("");
    // Shared because QPromise can only be moved, while the stored function must be copyable.
    // Keeping it here also stops the promise from being destroyed unfinished, which would cancel
    // its future.
    auto trabajo = std::make_shared<QPromise<void>>();
    trabajo->start();
    // What is registered is a function that gives a future, not the future itself, so work can be
    // looked up when the shut-down asks for it.
    entorno->esperarAlCerrar([trabajo] { return trabajo->future(); });
    QFuture<void> f = entorno->cerrar();
    // One turn of the loop gives a shut-down that did not wait the chance to go on and destroy the
    // engine, which the next checks would catch.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.isFinished());
    EXPECT_TRUE(falso().llamadas("vn_destruir").empty())
        << "the engine went under a running render";
    trabajo->finish();
    esperar(f);
    EXPECT_TRUE(f.isFinished());
    EXPECT_EQ(falso().llamadas("vn_destruir"), std::vector<std::string>{"vn_destruir h"});
}

// A damaged settings file once reset every setting (the voice profile, the
// finished set-up) with nothing said, and a damaged history lost its
// attempts the same way: each is now told to the user, once.
TEST_F(EntornoPrueba, LosArchivosDanadosSeAvisanUnaVez) {
    // This is valid JSON, yet 1.0 in place of an integer is enough to mark the settings as
    // ilegible: the check covers the form of the values as well as the syntax.
    escribirBytes(entorno->carpetaDatos() + "/ajustes.json", R"({"dificultad":1.0})");
    // Cut short in the second attempt.
    const QByteArray historial =
        R"({"intentos":[{"cancion":"a","fecha":"2026-01-01T10:00:00Z","total":4000},)"
        R"({"cancion":"b","fecha":"2026-01-02T10:00:00Z","total":1}]})";
    // The cut falls inside the second attempt's date. The first attempt is complete, so it is
    // recovered, and the notice carries a count of 1.
    escribirBytes(entorno->carpetaDatos() + "/historial.json",
                  historial.left(historial.indexOf("2026-01-02")));
    int senales = 0;
    QObject::connect(entorno.get(), &Entorno::avisoUsuario, [&] { ++senales; });
    EXPECT_EQ(entorno->ajustes().dificultad, 1);
    EXPECT_TRUE(entorno->ajustes().ilegible);
    EXPECT_EQ(entorno->historial().intentos().size(), 1u);
    entorno->historial();
    EXPECT_EQ(senales, 2);
    l10n::ponerIdioma(QString("en"));  // the texts are made when taken
    // The language changed after both signals were sent. Getting English here shows that a notice
    // is stored as its kind and data, and turned into text by tomarAvisos(), which also empties
    // the list.
    EXPECT_EQ(entorno->tomarAvisos(), (std::vector<QString>{l10n::tr().ajustesIlegibles(),
                                                            l10n::tr().historialRecuperado(1)}));
    l10n::ponerIdioma(QString("es"));
    EXPECT_TRUE(entorno->tomarAvisos().empty());

    // Saving keeps each damaged file aside, and says nothing more.
    entorno->guardarAjustes();
    entorno->historial().anotarPractica(std::nullopt);
    // The history is written in the background, so its copy can be looked for only after the
    // pending write ends; the settings were saved directly.
    esperar(entorno->historial().escrituraPendiente());
    EXPECT_TRUE(QFileInfo::exists(entorno->carpetaDatos() + "/ajustes.json.bad"));
    EXPECT_TRUE(QFileInfo::exists(entorno->carpetaDatos() + "/historial.json.bad"));
    // Lets a queued notice arrive before the count is checked; otherwise a third signal could go
    // unseen.
    QCoreApplication::processEvents();
    EXPECT_EQ(senales, 2);
}

// The history is written off the interface thread: the shut-down waits for
// the last write before it ends, and a write that fails is told.
TEST_F(EntornoPrueba, ElCierreEsperaLaEscrituraDelHistorial) {
    Intento i;
    i.cancion = "a";
    i.total = 5000;
    i.fecha = desdeLocal(2026, 3, 1, 12);
    // Added back to back with no wait between them, so writes can still be pending when the
    // shut-down starts.
    for (int n = 0; n < 50; ++n) entorno->historial().anadir(i, std::nullopt);
    QFuture<void> f = entorno->cerrar();
    esperar(f);
    ASSERT_TRUE(f.isFinished());
    // A new Historial reads the file itself. Asking the environment's own history would give 50
    // even if the last write had been lost.
    EXPECT_EQ(Historial(entorno->carpetaDatos() + "/historial.json").intentos().size(), 50u);
    EXPECT_TRUE(entorno->tomarAvisos().empty());
}

TEST_F(EntornoPrueba, UnaEscrituraDelHistorialQueFallaSeAvisa) {
    // Reading first matters: the folder then gets in the way of the write alone, and no notice
    // about reading mixes with the one expected.
    entorno->historial();
    // Made after the history was read: the rename over a folder fails.
    ASSERT_TRUE(QDir().mkpath(entorno->carpetaDatos() + "/historial.json"));
    Intento i;
    i.cancion = "a";
    i.total = 5000;
    i.fecha = desdeLocal(2026, 3, 1, 12);
    entorno->historial().anadir(i, std::nullopt);
    std::vector<QString> avisos;
    QElapsedTimer t;
    t.start();
    // The failure arrives from another thread, so it is polled for. Taking notices empties the
    // list, and the loop must stop at the first result or the next turn would overwrite it with
    // nothing.
    while (avisos.empty() && t.elapsed() < 20000) {
        QCoreApplication::processEvents();
        avisos = entorno->tomarAvisos();
    }
    ASSERT_EQ(avisos.size(), 1u);
    // Compared as a prefix, leaving room for a reason after the fixed text.
    EXPECT_TRUE(avisos[0].startsWith(
        l10n::tr().noPudoGuardarHistorial(entorno->carpetaDatos() + "/historial.json")))
        << avisos[0].toStdString();
}

// After the shut-down nucleo() still returns an object that can be called, but it must not create
// an engine that nobody would destroy. The call to play goes out with handle 0.
TEST_F(EntornoPrueba, CierreSinMotorNoLoCrea) {
    esperar(entorno->cerrar());
    entorno->nucleo().reproducir();
    EXPECT_EQ(falso().llamadas("vn_crear").size(), 0u);
    EXPECT_EQ(falso().llamadas(), std::vector<std::string>{"vn_reproducir 0"});
}

// The receiver's stop fails in each way open to it, at once or later, by throwing or through its
// future. In all cases the engine must still be destroyed and the shut-down must end without an
// error.
TEST_F(EntornoPrueba, CadaPasoCorreAunqueOtroFalle) {
    struct Caso {
        const char* nombre;
        bool lanzar;
        std::function<QFuture<void>()> cierre;
    };
    const std::vector<Caso> casos = {
        {"lanza al empezar", true, nullptr},
        {"futuro con fallo", false,
         [] {
             // The promise may go away on return because it is already finished; the future keeps
             // the shared result and its exception.
             QPromise<void> p;
             p.start();
             p.setException(std::make_exception_ptr(std::runtime_error("puerto ocupado")));
             p.finish();
             return p.future();
         }},
        {"termina más tarde", false,
         [] {
             // The timer's copy keeps the promise alive until it fires. A local promise would be
             // destroyed unfinished on return, and the case would test a cancelled future instead
             // of a late one.
             auto p = std::make_shared<QPromise<void>>();
             p->start();
             QTimer::singleShot(20, [p] { p->finish(); });
             return p->future();
         }},
        {"falla más tarde", false,
         [] {
             auto p = std::make_shared<QPromise<void>>();
             p->start();
             QTimer::singleShot(20, [p] {
                 p->setException(std::make_exception_ptr(std::runtime_error("tarde")));
                 p->finish();
             });
             return p->future();
         }},
    };
    for (const Caso& c : casos) {
        // Run by hand so that each case gets an open environment, since one that has closed stays
        // closed. It replaces the previous environment, but eventos is not cleared and grows from
        // case to case, so it is not compared here.
        SetUp();
        ReceptorFalso* r = conReceptor();
        r->lanzar = c.lanzar;
        r->cierre = c.cierre;
        entorno->nucleo();
        falso().guion("");
        QFuture<void> f = entorno->cerrar();
        esperar(f);
        ASSERT_TRUE(f.isFinished()) << c.nombre;
        // Qt marks a future that holds an exception as cancelled, so this also shows that the
        // receiver's failure does not leak into the shut-down's own future.
        EXPECT_FALSE(f.isCanceled()) << c.nombre << ": the window must be able to close";
        EXPECT_EQ(falso().llamadas(), std::vector<std::string>{"vn_destruir h"}) << c.nombre;
        EXPECT_TRUE(entorno->nucleo().destruido()) << c.nombre;
    }
}

// Two failures in the same shut-down: a listener of cerrando throws and then the receiver does
// too. Neither may skip the steps after it.
TEST_F(EntornoPrueba, UnaPantallaQueFallaAlPararNoImpideElCierre) {
    ReceptorFalso* r = conReceptor();
    r->lanzar = true;
    entorno->nucleo();
    falso().guion("");
    QObject::connect(entorno.get(), &Entorno::cerrando,
                     [] { throw std::runtime_error("a ticker that fails to stop"); });
    QFuture<void> f = entorno->cerrar();
    esperar(f);
    ASSERT_TRUE(f.isFinished());
    EXPECT_EQ(eventos, std::vector<std::string>{"receptor"});
    EXPECT_EQ(falso().llamadas(), std::vector<std::string>{"vn_destruir h"});
}

TEST(FormatoTiempo, MinutosYSegundos) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Caso {
        double s;
        const char* texto;
    };
    // Seconds are cut, not rounded, so 59.999 gives 0:59, and minutes run on past 60 with no
    // hours. Negative, non-finite and far too large values give 0:00. The last case needs 64-bit
    // minutes: 9007199254740992 is 150119987579016 times 60, plus 32.
    for (const Caso& c : {Caso{0, "0:00"}, Caso{65.7, "1:05"}, Caso{3599.5, "59:59"},
                          Caso{3600, "60:00"}, Caso{59.999, "0:59"}, Caso{-3, "0:00"},
                          Caso{std::nan(""), "0:00"}, Caso{inf, "0:00"}, Caso{-inf, "0:00"},
                          Caso{1e300, "0:00"}, Caso{9007199254740992.0, "150119987579016:32"}}) {
        EXPECT_EQ(formatoTiempo(c.s), c.texto) << c.s;
    }
}

// The order of the codes is fixed, while the names are built for the language in force at the time
// of the call. A list taken before a switch keeps its old names and has to be asked for again.
TEST(Idiomas, NueveEnOrdenEnElIdiomaActual) {
    l10n::ponerIdioma(QString("es"));
    const auto es = idiomas();
    ASSERT_EQ(es.size(), 9u);
    std::vector<QString> codigos;
    for (const auto& [codigo, nombre] : es) codigos.push_back(codigo);
    EXPECT_EQ(codigos,
              (std::vector<QString>{"es", "en", "pt", "fr", "it", "de", "ca", "gl", "eu"}));
    EXPECT_EQ(es[0].second, "Español");
    l10n::ponerIdioma(QString("en"));
    EXPECT_EQ(idiomas()[0].second, "Spanish");
    EXPECT_EQ(idiomas()[6].first, "ca");
}

namespace {

// A screen that follows the environment as the real ones do, and a widget
// with a rebuild slot that does not ask to.
class PantallaPrueba : public Pantalla {
    Q_OBJECT
  public:
    using Pantalla::Pantalla;
    int encuentros = 0;
    int reconstrucciones = 0;

  protected:
    // Called on the first successful lookup of the environment, which makes it the place to
    // subscribe. Passing this as the context ends the connection when the screen is destroyed.
    void alEncontrarEntorno(Entorno& e) override {
        ++encuentros;
        connect(&e, &Entorno::cambiado, this, [this] { ++reconstrucciones; });
    }
};

class WidgetConReconstruir : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    int reconstrucciones = 0;
    // Can be invoked by name, so an environment that looked for widgets with such a method and
    // called it would be caught by the counter.
    Q_INVOKABLE void reconstruir() { ++reconstrucciones; }
};

}  // namespace

TEST_F(EntornoPrueba, LaPantallaEncuentraElEntornoYSoloSigueLoQuePide) {
    // Local to the test, so the scope is gone before TearDown destroys the environment it refers
    // to.
    EntornoScope scope(*entorno);
    auto* marco = new QWidget;
    scope.ponerHijo(marco);
    auto* pantalla = new PantallaPrueba(marco);
    auto* otro = new WidgetConReconstruir(marco);
    EXPECT_EQ(pantalla->entorno(), entorno.get());
    EXPECT_EQ(pantalla->entorno(), entorno.get());
    EXPECT_EQ(pantalla->encuentros, 1);  // found once, connected once
    // Looking the environment up subscribes nothing on its own.
    EXPECT_EQ(&EntornoScope::de(otro), entorno.get());
    entorno->avisar();
    EXPECT_EQ(pantalla->reconstrucciones, 1);
    EXPECT_EQ(otro->reconstrucciones, 0);

    // With no scope above it a screen gets a null pointer and its hook does not run, whereas
    // EntornoScope::de() throws. Code that may run outside a scope has to use the first form.
    PantallaPrueba suelta;
    EXPECT_EQ(suelta.entorno(), nullptr);
    EXPECT_EQ(suelta.encuentros, 0);
    QWidget suelto;
    EXPECT_THROW(EntornoScope::de(&suelto), std::logic_error);
}

#include "entorno_test.moc"

// An installation under way is ended at shut-down, the upload queue is
// closed, and the start-up timers do nothing once the environment closed.
TEST_F(EntornoPrueba, CierreConColaEInstalacion) {
    // An installation stuck on its manifest (a server that never answers).
    velisto::prueba::ServidorFalso s(
        nlohmann::ordered_json{{"rutas", {{"/p.json", {{"sin_respuesta", true}}}}}});
    ASSERT_TRUE(s.enMarcha());
    // The fixture's environment was built before this server existed. It is dropped first, and a
    // new one is made after the variable holds the server's address.
    entorno.reset();
    direcciones.reset();
    qputenv("VELISTO_URL_PROCESADO", s.url("/p.json").toUtf8());
    direcciones = std::make_unique<velisto::prueba::DireccionesLocales>();
    entorno = std::make_unique<Entorno>();
    conReceptor();
    QObject::connect(entorno.get(), &Entorno::cerrando, [this] { eventos.push_back("tickers"); });
    // The reference is used again after the shut-down, which closes the queue but does not destroy
    // it; that happens with the environment.
    SubidaTemas& cola = entorno->subidas();
    auto instalacion = entorno->componentes().instalar({});
    entorno->programarArranque(std::chrono::milliseconds(50), std::chrono::milliseconds(50));
    esperar(entorno->cerrar());
    EXPECT_EQ(eventos, (std::vector<std::string>{"tickers", "receptor"}));
    // This is the shared helper that takes a condition, not the one above for futures. The
    // installation is waited for separately, with its own result, because its server would keep it
    // going forever if the shut-down had not ended it.
    ASSERT_TRUE(velisto::prueba::esperar([&] { return instalacion.isFinished(); }));
    EXPECT_FALSE(entorno->componentes().instalando());
    cola.encolar(QStringLiteral("x"));
    EXPECT_FALSE(QFileInfo::exists(cola.rutaCola())) << "a closed queue writes nothing";
    // Longer than both 50 ms delays, even if they ran one after the other.
    QTest::qWait(120);  // the start-up timers fire on a closed environment
    EXPECT_FALSE(entorno->novedades());
    // The one request is the installation's; a start-up task that ran after the shut-down and
    // asked for the manifest would make it two.
    EXPECT_TRUE(s.peticiones("/p.json").size() == 1u);
}
