// TV serving through the environment: one server however often it is
// switched on, the setting stored only after a start that worked, the
// start-up's background start, and its place in the shut-down.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>

#include "entorno.h"
#include "soporte/fixtures.h"
#include "soporte/http_crudo.h"
#include "tele/error_tele.h"

using namespace velisto::prueba;

namespace {

// Qt keeps references to argc and argv for as long as the application lives, so they are static.
// The object is made on the first call and never deleted: every SetUp gets the same one, as a
// process may hold only one QCoreApplication.
QCoreApplication& app() {
    static int argc = 1;
    static char nombre[] = "entorno_tele_test";
    static char* argv[] = {nombre, nullptr};
    static auto* a = new QCoreApplication(argc, argv);
    return *a;
}

struct TeleEntorno : ::testing::Test {
    std::unique_ptr<Entorno> entorno;
    // Holds a port for the length of the test, so a server given only that port cannot start.
    QTcpServer ocupado;

    void SetUp() override {
        // The folders are set before any Entorno is built, since each test and guardado() build
        // theirs afterwards. The cloud variable is cleared in case the shell running the tests has
        // it.
        app();
        const std::string base = carpetaTemporal("entorno_tele");
        setenv("APPDATA", (base + "/roaming").c_str(), 1);
        setenv("LOCALAPPDATA", (base + "/local").c_str(), 1);
        unsetenv("VELISTO_USAR_NUBE");
        ASSERT_TRUE(ocupado.listen(QHostAddress::AnyIPv4, 0));
    }
    void hacer(std::vector<quint16> puertos) {
        OpcionesEntorno o;
        // Port 0 in this list lets the system pick a free one; a test that wants a failed start
        // passes the port held by ocupado.
        o.tele.puertos = std::move(puertos);
        o.tele.puertoDescubrimiento = 0;
        entorno = std::make_unique<Entorno>(o);
    }
    // The setting as stored on disk.
    bool guardado() {
        // A second Entorno is built so that the answer comes from what was stored and not from the
        // settings the first one holds in memory.
        Entorno otro;
        return otro.ajustes().servirTele;
    }
};

TEST_F(TeleEntorno, DosVecesUnServidorYElAjusteTrasArrancar) {
    hacer({0});
    entorno->servirTele(true).waitForFinished();
    ServidorTele* primero = entorno->tele();
    ASSERT_TRUE(primero && primero->puerto());
    entorno->servirTele(true).waitForFinished();
    EXPECT_EQ(entorno->tele(), primero);
    EXPECT_TRUE(guardado());
    entorno->servirTele(false).waitForFinished();
    // Switching off keeps the ServidorTele object and only empties its port, so the pointer taken
    // before stays usable.
    EXPECT_EQ(entorno->tele(), primero);
    EXPECT_FALSE(primero->puerto());
    EXPECT_FALSE(guardado());
}

TEST_F(TeleEntorno, SinPuertoLibreElAjusteNoCambiaYElArranqueSigue) {
    hacer({ocupado.serverPort()});
    // The failure travels in the future and is rethrown by waitForFinished().
    EXPECT_THROW(entorno->servirTele(true).waitForFinished(), ErrorTele);
    EXPECT_FALSE(entorno->ajustes().servirTele);
    EXPECT_FALSE(guardado());
    ASSERT_NE(entorno->tele(), nullptr);  // the object made stays
    EXPECT_FALSE(entorno->tele()->puerto());

    // At start-up with the setting on: silently nothing, setting kept.
    entorno->ajustes().servirTele = true;
    // Saved by hand, because servirTele(true) stores the setting only after a start that worked,
    // and here none can.
    entorno->guardarAjustes();
    auto otro =
        std::make_unique<Entorno>(OpcionesEntorno{.tele = {.puertos = {ocupado.serverPort()}}});
    otro->arrancarTele();
    // arrancarTele() leaves the start to the event loop, so nothing has been tried until the
    // events are processed.
    QCoreApplication::processEvents();
    ASSERT_NE(otro->tele(), nullptr);
    EXPECT_FALSE(otro->tele()->puerto());
    EXPECT_TRUE(otro->ajustes().servirTele);
}

TEST_F(TeleEntorno, ArranqueConElAjusteYSinModoNube) {
    hacer({0});
    entorno->ajustes().servirTele = true;
    setenv("VELISTO_USAR_NUBE", "1", 1);
    entorno->arrancarTele();
    QCoreApplication::processEvents();
    EXPECT_EQ(entorno->tele(), nullptr);
    // Same Entorno and same setting as before; the variable alone decides whether the start takes
    // place.
    unsetenv("VELISTO_USAR_NUBE");
    entorno->arrancarTele();
    EXPECT_EQ(entorno->tele(), nullptr);  // in the background, not inside the call
    QCoreApplication::processEvents();
    ASSERT_NE(entorno->tele(), nullptr);
    EXPECT_TRUE(entorno->tele()->puerto());
}

// The receiver stand-in records what it finds when the shut-down reaches it.
class ReceptorQueMira : public ReceptorRemoto {
  public:
    explicit ReceptorQueMira(std::function<void()> mirar) : mirar_(std::move(mirar)) {}
    bool conectado() const override { return false; }
    QFuture<void> cerrar() override {
        mirar_();
        // Already finished, so the shut-down never waits on this receiver.
        return QtFuture::makeReadyFuture();
    }

  private:
    std::function<void()> mirar_;
};

TEST_F(TeleEntorno, ElCierreCierraLaTeleTrasCerrandoYAntesDelReceptor) {
    hacer({0});
    entorno->servirTele(true).waitForFinished();
    ClienteCrudo descarga;  // a TV halfway through a request
    ASSERT_TRUE(descarga.conectar(*entorno->tele()->puerto()));
    // No blank line ends the headers, so the request is still incomplete when the shut-down
    // begins.
    descarga.enviar("GET /v1/canciones/x.velisto HTTP/1.1\r\n");
    std::vector<std::string> pasos;
    QObject::connect(entorno.get(), &Entorno::cerrando, [&] {
        // The handler runs inside the signal's emission and reads the port at that very moment;
        // the receiver's callback does the same later, and the order of pasos shows the sequence.
        pasos.push_back(entorno->tele()->puerto() ? "cerrando, tele abierta"
                                                  : "cerrando, tele cerrada");
    });
    entorno->ponerReceptor(std::make_unique<ReceptorQueMira>([&] {
        pasos.push_back(entorno->tele()->puerto() ? "receptor, tele abierta"
                                                  : "receptor, tele cerrada");
    }));
    auto f = entorno->cerrar();
    // The loop is kept turning while waiting, since closing needs events; a plain wait on the
    // future would block them.
    ASSERT_TRUE(ClienteCrudo::girar([&] { return f.isFinished(); }, 5000));
    EXPECT_EQ(pasos,
              (std::vector<std::string>{"cerrando, tele abierta", "receptor, tele cerrada"}));
    EXPECT_TRUE(descarga.cerrada());
}

}  // namespace
