// The HTTP server layer against raw sockets on loopback: framing, limits,
// body reading, pipelining, the connection caps, peers that flood it and the
// WebSocket handover.
#include "comun/servidor_http.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>

#include "soporte/http_crudo.h"

using namespace velisto::prueba;
using namespace std::chrono_literals;

namespace {

// Pipelines copies of `peticion` on `s` and never reads an answer, for as
// long as the server takes them, up to `tope` bytes. Ends once nothing more
// has left for the server over 50 turns of the event loop in a row (the
// server then takes nothing more). Answers the bytes that left.
qint64 inundar(QTcpSocket& s, const QByteArray& peticion, qint64 tope) {
    QByteArray lote;
    while (lote.size() < 64 * 1024) lote += peticion;
    qint64 escritos = 0, salidos = 0;
    int quietas = 0;
    while (salidos < tope && quietas < 50) {
        while (s.bytesToWrite() < (1 << 20) && escritos < tope) {
            s.write(lote);
            escritos += lote.size();
        }
        QTest::qWait(2);
        const qint64 ahora = escritos - s.bytesToWrite();
        quietas = ahora == salidos ? quietas + 1 : 0;
        salidos = ahora;
    }
    return salidos;
}

QCoreApplication& app() {
    static int argc = 1;
    static char nombre[] = "servidor_http_test";
    static char* argv[] = {nombre, nullptr};
    static auto* a = new QCoreApplication(argc, argv);
    return *a;
}

// Echoes what it saw: GET answers the segments joined by "|"; POST reads the
// body (cap 64) and answers it, or 413 when it is too large; "/lento"
// answers only when `pendiente` is answered by the test; "/ws" upgrades.
struct Banco : ::testing::Test {
    // The header and idle limits close the slow and idle cases, and every
    // other connection must outlive them on a busy machine: four idle ones
    // are held while the connection cap is tried (400 ms failed there).
    LimitesServidor limites{1024, 10, 2s, 2s, 4};
    ServidorHttp servidor{limites};
    QWebSocketServer ws{QStringLiteral("prueba"), QWebSocketServer::NonSecureMode};
    std::vector<PeticionServidor> vistas;
    std::shared_ptr<IntercambioHttp> pendiente;

    void SetUp() override {
        app();
        servidor.ponerCabecerasComunes({{"X-Comun", "si"}});
        servidor.ponerManejador([this](std::shared_ptr<IntercambioHttp> i) {
            const PeticionServidor& p = i->peticion();
            vistas.push_back(p);
            if (p.segmentos.value(0) == QLatin1String("ws")) {
                if (p.parametro(QStringLiteral("si")) && i->entregarWebSocket(ws)) return;
                return i->responder(RespuestaServidor::vacia(403));
            }
            if (p.segmentos.value(0) == QLatin1String("lento")) {
                pendiente = i;
                return;
            }
            if (p.segmentos.value(0) == QLatin1String("enorme"))
                return i->responder(RespuestaServidor::con(200, "application/octet-stream",
                                                           QByteArray(64'000'000, 'e')));
            if (p.segmentos.value(0) == QLatin1String("grande"))
                return i->responder(RespuestaServidor::con(200, "application/octet-stream",
                                                           QByteArray(5'000'000, 'g')));
            if (p.metodo == "POST" && p.segmentos.value(0) != QLatin1String("sin-leer")) {
                i->leerCuerpo(64, [i](IntercambioHttp::Cuerpo c, QByteArray b) {
                    if (c == IntercambioHttp::Cuerpo::demasiadoGrande)
                        return i->responder(RespuestaServidor::vacia(413));
                    i->responder(RespuestaServidor::con(200, "text/plain", b));
                });
                return;
            }
            i->responder(RespuestaServidor::texto(200, p.segmentos.join(u'|')));
        });
        ASSERT_TRUE(servidor.escuchar(QHostAddress::LocalHost, 0));
    }
    quint16 puerto() { return servidor.puerto(); }
};

TEST_F(Banco, SegmentosSeDecodificanTrasPartirYConservanLosVacios) {
    const auto r = pedirCrudo(puerto(), peticion("GET", "/a//b%2Fc/%C3%B1?x=1"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 200);
    EXPECT_EQ(QString::fromUtf8(r->cuerpo), QStringLiteral("a||b/c|ñ"));
    EXPECT_EQ(r->cabecera("x-comun"), "si");
    EXPECT_EQ(vistas.at(0).parametro(QStringLiteral("x")), QStringLiteral("1"));
}

TEST_F(Banco, ErroresDeFormaResponden400o431ConLasCabecerasComunesYCierran) {
    QByteArray muchos = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 11; ++i) muchos += "X-" + QByteArray::number(i) + ": v\r\n";
    const struct {
        const char* caso;
        QByteArray bytes;
        int estado;
    } casos[] = {
        {"head over the cap", "GET /" + QByteArray(1100, 'a') + " HTTP/1.1\r\n\r\n", 431},
        {"head over the cap, unfinished", "GET /" + QByteArray(1100, 'a'), 431},
        {"too many fields", muchos + "\r\n", 431},
        {"length and chunked",
         "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc",
         400},
        {"not HTTP", "HOLA\r\n\r\n", 400},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ClienteCrudo cliente;
        ASSERT_TRUE(cliente.conectar(puerto()));
        cliente.enviar(c.bytes);
        const auto r = cliente.leer();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->estado, c.estado);
        EXPECT_EQ(r->cabecera("x-comun"), "si");
        EXPECT_TRUE(r->cierra());
        EXPECT_TRUE(cliente.cerrada());
    }
    EXPECT_TRUE(vistas.empty());
}

TEST_F(Banco, CabeceraLentaYConexionInactivaSeCierran) {
    ClienteCrudo lenta, quieta;
    ASSERT_TRUE(lenta.conectar(puerto()));
    ASSERT_TRUE(quieta.conectar(puerto()));
    lenta.enviar("GET / HTTP/1.1\r\nHost: x\r\n");
    EXPECT_TRUE(lenta.cerrada(20000));
    EXPECT_TRUE(quieta.cerrada(20000));
    EXPECT_TRUE(lenta.pendiente().isEmpty());
    EXPECT_TRUE(vistas.empty());
}

TEST_F(Banco, PeticionesEnCadenaSeRespondenUnaTrasOtraEnOrden) {
    ClienteCrudo c;
    ASSERT_TRUE(c.conectar(puerto()));
    c.enviar(peticion("GET", "/lento") + peticion("POST", "/eco", "hola") +
             peticion("GET", "/tres"));
    ASSERT_TRUE(ClienteCrudo::girar([&] { return pendiente != nullptr; }, 5000));
    // The later requests wait until the first is answered.
    EXPECT_EQ(vistas.size(), 1u);
    pendiente->responder(RespuestaServidor::texto(200, QStringLiteral("uno")));
    const auto a = c.leer(), b = c.leer(), d = c.leer();
    ASSERT_TRUE(a && b && d);
    EXPECT_EQ(a->cuerpo, "uno");
    EXPECT_EQ(b->cuerpo, "hola");
    EXPECT_EQ(d->cuerpo, "tres");
    EXPECT_FALSE(d->cierra());
}

TEST_F(Banco, CuerpoConTopeDeclaradoTroceadoYSinLeer) {
    const struct {
        const char* caso;
        QByteArray bytes;
        int estado;
        QByteArray cuerpo;
        bool cierra;
    } casos[] = {
        {"64 declared", peticion("POST", "/", QByteArray(64, 'x')), 200, QByteArray(64, 'x'),
         false},
        {"65 declared", peticion("POST", "/", QByteArray(65, 'x')), 413, {}, true},
        {"chunked within",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
         200, "abcde", false},
        {"chunked past the cap",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + QByteArray(64, 'y') +
             "\r\n1\r\nz\r\n0\r\n\r\n",
         413,
         {},
         true},
        {"unread body", peticion("POST", "/sin-leer", "abc"), 200, "sin-leer", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ClienteCrudo cliente;
        ASSERT_TRUE(cliente.conectar(puerto()));
        cliente.enviar(c.bytes + peticion("GET", "/despues"));
        const auto r = cliente.leer();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->estado, c.estado);
        EXPECT_EQ(r->cuerpo, c.cuerpo);
        EXPECT_EQ(r->cierra(), c.cierra);
        if (c.cierra) {
            EXPECT_TRUE(cliente.cerrada());
        } else {
            // The body was consumed exactly: the next request reads clean.
            const auto s = cliente.leer();
            ASSERT_TRUE(s);
            EXPECT_EQ(s->cuerpo, "despues");
        }
    }
}

TEST_F(Banco, RespuestaGrandeLlegaEntera) {
    ClienteCrudo c;
    ASSERT_TRUE(c.conectar(puerto()));
    c.enviar(peticion("GET", "/grande"));
    const auto r = c.leer(20000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cuerpo, QByteArray(5'000'000, 'g'));
}

TEST_F(Banco, UnClienteQueNoLeeLaRespuestaSeSueltaTrasLaInactividad) {
    ClienteCrudo c;
    ASSERT_TRUE(c.conectar(puerto()));
    c.socket().setReadBufferSize(4096);  // and it never reads
    c.enviar(peticion("GET", "/enorme"));
    ASSERT_TRUE(ClienteCrudo::girar([&] { return servidor.conexiones() == 1; }, 5000));
    EXPECT_TRUE(ClienteCrudo::girar([&] { return servidor.conexiones() == 0; }, 20000));
}

// A peer that pipelines requests behind one still being answered and never
// reads grew the server by hundreds of megabytes: Qt kept taking its bytes.
// What the server holds of it stays at the cap, other guests are answered
// meanwhile, and once its answers drain the pipeline is served in order.
TEST_F(Banco, UnaCadenaQueNoLeeNoLlenaLaMemoria) {
    ClienteCrudo inundador;
    ASSERT_TRUE(inundador.conectar(puerto()));
    inundador.enviar(peticion("GET", "/lento"));
    ASSERT_TRUE(ClienteCrudo::girar([&] { return pendiente != nullptr; }, 5000));
    // Each of them about half the head cap, so the held bytes are a few of them.
    QByteArray una = peticion("GET", "/x");
    una.insert(una.indexOf("\r\n") + 2, "X-Relleno: " + QByteArray(500, 'r') + "\r\n");
    const qint64 salidos = inundar(inundador.socket(), una, 64 << 20);
    EXPECT_GT(salidos, limites.maxSinLeer);
    EXPECT_LE(servidor.sinLeer(), limites.maxSinLeer);

    const auto otro = pedirCrudo(puerto(), peticion("GET", "/otro"));
    ASSERT_TRUE(otro);
    EXPECT_EQ(otro->cuerpo, "otro");

    pendiente->responder(RespuestaServidor::texto(200, QStringLiteral("uno")));
    const auto primera = inundador.leer();
    ASSERT_TRUE(primera);
    EXPECT_EQ(primera->cuerpo, "uno");
    // Well past what the held bytes alone could answer.
    for (int i = 0; i < 200; ++i) {
        const auto r = inundador.leer();
        ASSERT_TRUE(r) << i;
        ASSERT_EQ(r->cuerpo, "x") << i;
    }
    EXPECT_LE(servidor.sinLeer(), limites.maxSinLeer);
}

TEST_F(Banco, TopeDeConexionesYCerrarLasSueltaTodas) {
    std::vector<std::unique_ptr<ClienteCrudo>> abiertas;
    for (int i = 0; i < limites.maxConexiones; ++i) {
        abiertas.push_back(std::make_unique<ClienteCrudo>());
        ASSERT_TRUE(abiertas.back()->conectar(puerto()));
    }
    ASSERT_TRUE(
        ClienteCrudo::girar([&] { return servidor.conexiones() == limites.maxConexiones; }, 5000));
    // One more is closed as it comes (it may never look connected).
    ClienteCrudo una;
    una.socket().connectToHost(QStringLiteral("127.0.0.1"), puerto());
    EXPECT_TRUE(una.cerrada(2000));
    EXPECT_LE(servidor.conexiones(), limites.maxConexiones);
    servidor.cerrar();
    for (auto& c : abiertas) EXPECT_TRUE(c->cerrada(2000));
    EXPECT_EQ(servidor.conexiones(), 0);
    EXPECT_FALSE(servidor.escuchando());
}

// 300 idle connections from one address, reopened when dropped, left no
// slot for the guests; so did heads trickled a byte at a time. One address
// now gets `maxPorOrigen` connections, and a guest from another address is
// answered while it holds them.
TEST(OrigenesServidor, UnaDireccionNoOcupaTodasLasPlazas) {
    app();
    const struct {
        const char* caso;
        QByteArray bytes;
    } casos[] = {{"idle", {}}, {"half a head", "GET / HTTP/1.1\r\nHost: x\r\nX-A"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        LimitesServidor l;
        l.maxConexiones = 8;
        l.maxPorOrigen = 3;
        ServidorHttp servidor(l);
        servidor.ponerManejador([](std::shared_ptr<IntercambioHttp> i) {
            i->responder(RespuestaServidor::texto(200, i->origen().toString()));
        });
        ASSERT_TRUE(servidor.escuchar(QHostAddress::LocalHost, 0));
        std::vector<std::unique_ptr<ClienteCrudo>> abiertas;
        for (int i = 0; i < 12; ++i) {
            abiertas.push_back(std::make_unique<ClienteCrudo>());
            abiertas.back()->socket().connectToHost(QStringLiteral("127.0.0.1"), servidor.puerto());
            if (!c.bytes.isEmpty()) abiertas.back()->enviar(c.bytes);
        }
        auto cerradas = [&] {
            return std::count_if(abiertas.begin(), abiertas.end(), [](const auto& a) {
                return a->socket().state() == QAbstractSocket::UnconnectedState;
            });
        };
        ASSERT_TRUE(ClienteCrudo::girar([&] { return cerradas() == 9; }, 5000)) << cerradas();
        EXPECT_EQ(servidor.conexiones(), 3);

        ClienteCrudo invitado;
        ASSERT_TRUE(invitado.socket().bind(QHostAddress(QStringLiteral("127.0.0.2"))));
        ASSERT_TRUE(invitado.conectar(servidor.puerto()));
        invitado.enviar(peticion("GET", "/"));
        const auto r = invitado.leer();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->cuerpo, "127.0.0.2");
        EXPECT_EQ(cerradas(), 9);

        // The address gets its slots back as its connections go.
        abiertas.clear();
        ASSERT_TRUE(ClienteCrudo::girar([&] { return servidor.conexiones() == 1; }, 5000));
        const auto otra = pedirCrudo(servidor.puerto(), peticion("GET", "/"));
        ASSERT_TRUE(otra);
        EXPECT_EQ(otra->cuerpo, "127.0.0.1");
    }
}

TEST_F(Banco, MejoraAWebSocketSoloConElSiDelDueno) {
    QWebSocket* recibido = nullptr;
    QObject::connect(&ws, &QWebSocketServer::newConnection,
                     [&] { recibido = ws.nextPendingConnection(); });
    QWebSocket cliente;
    QString eco;
    QObject::connect(&cliente, &QWebSocket::textMessageReceived,
                     [&](const QString& t) { eco = t; });
    cliente.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws?si=1").arg(puerto())));
    ASSERT_TRUE(ClienteCrudo::girar([&] { return recibido != nullptr; }, 5000));
    QObject::connect(recibido, &QWebSocket::textMessageReceived, recibido,
                     [recibido](const QString& t) { recibido->sendTextMessage(t + "!"); });
    ASSERT_TRUE(ClienteCrudo::girar(
        [&] { return cliente.state() == QAbstractSocket::ConnectedState; }, 5000));
    cliente.sendTextMessage(QStringLiteral("hola"));
    EXPECT_TRUE(ClienteCrudo::girar([&] { return eco == QLatin1String("hola!"); }, 5000));
    EXPECT_EQ(servidor.conexiones(), 0);  // the layer let go of it

    QWebSocket rechazado;
    bool cerrado = false;
    QObject::connect(&rechazado, &QWebSocket::disconnected, [&] { cerrado = true; });
    rechazado.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(puerto())));
    EXPECT_TRUE(ClienteCrudo::girar([&] { return cerrado; }, 5000));
    delete recibido;
}

}  // namespace
