// The phone-microphone receiver over loopback, against the scripted
// engine's log: the checks before an upgrade, codes and pauses, audio
// messages, a second phone taking over and a close that a silent phone
// cannot hold up.
#include "fiesta/receptor_micro.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QWebSocket>

#include "l10n/idioma.h"
#include "nucleo/nucleo.h"
#include "soporte/fixtures.h"
#include "soporte/http_crudo.h"
#include "soporte/motor_guion.h"

using namespace velisto::prueba;
using namespace std::chrono_literals;

namespace {

// The application object is built on the first call and shared by every test in the process, since
// Qt allows only one at a time. QCoreApplication keeps a reference to argc and the argv pointers,
// so both are static and outlive it. It is never deleted, which keeps Qt alive during static
// destruction.
QCoreApplication& app() {
    static int argc = 1;
    static char nombre[] = "fiesta_receptor_test";
    static char* argv[] = {nombre, nullptr};
    static auto* a = new QCoreApplication(argc, argv);
    return *a;
}

// A hand-written handshake lets a test read the exact status of a refusal. The target goes in as
// it stands, query included, with no escaping.
QByteArray mejora(const QByteArray& destino) {
    return "GET " + destino +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// Members are destroyed in reverse order, so the receiver goes before the engine it was built on.
// Keep motor declared above receptor.
struct Micro : ::testing::Test {
    MotorGuion motor;
    std::unique_ptr<ReceptorMicro> receptor;
    quint16 puerto = 0;

    void SetUp() override {
        app();
        l10n::ponerIdioma(QStringLiteral("es"));
        OpcionesMicro o;
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The real
        // number is read back once the receiver is open.
        o.puerto = 0;
        o.puertoDescubrimiento = 0;
        // This bounds how long a close waits for a phone that never answers;
        // CerrarConUnMovilMudoTerminaEnElPlazo depends on it.
        o.esperaCierre = 300ms;
        // The refusal in the pause is checked right after the pause begins,
        // which on a busy machine can take longer than 300 ms.
        o.pausaInicial = 2s;
        o.pausaMaxima = 4s;
        o.nombreEquipo = QStringLiteral("salon");
        receptor = std::make_unique<ReceptorMicro>(motor, o);
        auto f = receptor->abrir();
        f.waitForFinished();
        puerto = receptor->puerto();
        ASSERT_NE(puerto, 0);
    }

    // The default rest of the query carries the accepted rate. Tests pass another one to drop the
    // rate or change it.
    QByteArray url(const QString& codigo, const QString& resto = QStringLiteral("&tasa=48000")) {
        return QStringLiteral("/micro?codigo=%1%2").arg(codigo, resto).toUtf8();
    }
    // Returns 0 when no answer came, which matches no expected status. It also checks that the
    // answer has an empty body, whatever the status.
    int estado(const QByteArray& bytes) {
        const auto r = pedirCrudo(puerto, bytes);
        EXPECT_TRUE(r);
        if (r) EXPECT_TRUE(r->cuerpo.isEmpty());
        return r ? r->estado : 0;
    }
    // A phone with QWebSocket, connected (or refused) within the bound.
    std::unique_ptr<QWebSocket> movil(const QString& codigo, const QString& nombre = {}) {
        auto s = std::make_unique<QWebSocket>();
        QString u =
            QStringLiteral("ws://127.0.0.1:%1/micro?codigo=%2&tasa=48000").arg(puerto).arg(codigo);
        // Encoding is needed because names here can hold a tab, which would not survive raw in a
        // URL.
        if (!nombre.isEmpty()) u += "&nombre=" + QUrl::toPercentEncoding(nombre);
        s->open(QUrl(u));
        // The outcome of this wait is not reported, so the socket may come back unconnected.
        // Callers confirm the connection on the receiver's side.
        ClienteCrudo::girar([&] { return s->state() == QAbstractSocket::ConnectedState; }, 5000);
        return s;
    }
    // Counts what reached the engine, not what a phone sent, so dropped messages do not show up
    // here.
    size_t escrituras() { return motor.llamadas("escribirMicroExterno").size(); }
};

TEST_F(Micro, ComprobacionesAntesDeLaMejora) {
    const QString c = receptor->codigo();
    // Even the right code gets 404 without the upgrade headers, so a plain browser request learns
    // nothing about the code.
    EXPECT_EQ(estado(peticion("GET", url(c))), 404);  // no upgrade headers
    EXPECT_EQ(estado(mejora("/otra?codigo=" + c.toUtf8() + "&tasa=48000")), 404);
    EXPECT_EQ(estado(mejora(url(c, QString()))), 400);  // right code, no rate
    EXPECT_EQ(estado(mejora(url(c, QStringLiteral("&tasa=44100")))), 400);
    // The four refusals so far, two 404 and two 400, leave the counter alone. Only a missing or
    // wrong code, answered with 403, counts as a failure.
    EXPECT_EQ(receptor->fallos(), 0);
    EXPECT_EQ(estado(mejora("/micro?tasa=48000")), 403);
    EXPECT_EQ(estado(mejora(url(QStringLiteral("0000")))), 403);
    EXPECT_EQ(receptor->fallos(), 2);
    EXPECT_FALSE(receptor->conectado());
}

TEST_F(Micro, NueveFallosYElBuenoConectaConSuNombre) {
    // Nine is one short of the ten that renew the code, so the code read below is still valid.
    for (int i = 0; i < 9; ++i) estado(mejora(url(QStringLiteral("0000"))));
    EXPECT_EQ(receptor->fallos(), 9);
    // The name has 41 characters. The tab is removed first and the rest is then cut to 30, leaving
    // 20 a's and 10 b's; cutting first would leave only 9 b's.
    const QString nombre = QString(20, u'a') + "\t" + QString(20, u'b');
    auto m = movil(receptor->codigo(), nombre);
    ASSERT_TRUE(ClienteCrudo::girar([&] { return receptor->conectado(); }, 5000));
    // A successful connection clears the failures counted before it.
    EXPECT_EQ(receptor->fallos(), 0);
    EXPECT_EQ(receptor->nombreMovil(), QString(20, u'a') + QString(10, u'b'));
    EXPECT_EQ(motor.llamadas("microExterno"), (std::vector<std::string>{"microExterno 1"}));

    // The first phone is still connected, so this one replaces it. Without a name it shows the
    // translated default.
    auto sinNombre = movil(receptor->codigo());
    ASSERT_TRUE(
        ClienteCrudo::girar([&] { return receptor->nombreMovil() == l10n::tr().movil(); }, 5000));
}

TEST_F(Micro, DiezFallosRenuevanYPausan) {
    const QString antes = receptor->codigo();
    // The tenth failure changes the code and sets the counter back to zero in one step.
    for (int i = 0; i < 10; ++i) estado(mejora(url(QStringLiteral("0000"))));
    EXPECT_NE(receptor->codigo(), antes);
    EXPECT_EQ(receptor->fallos(), 0);
    // In the pause even the new code is refused, uncounted.
    EXPECT_EQ(estado(mejora(url(receptor->codigo()))), 403);
    EXPECT_EQ(receptor->fallos(), 0);
    // Each poll is itself an upgrade with the current code: 403 while the pause lasts, then 101
    // once it is over. The code is read again on every try.
    ASSERT_TRUE(
        ClienteCrudo::girar([&] { return estado(mejora(url(receptor->codigo()))) == 101; }, 20000));
}

TEST_F(Micro, MensajesDeAudio) {
    auto m = movil(receptor->codigo());
    ASSERT_TRUE(ClienteCrudo::girar([&] { return receptor->conectado(); }, 5000));
    // The limit lies at 19200 bytes: 19202 is dropped and 19200 passes. The 101 bytes are dropped
    // too, as an odd length cannot hold whole 16-bit samples, and text is ignored.
    m->sendBinaryMessage(QByteArray(19202, 1));
    m->sendBinaryMessage(QByteArray(101, 1));
    m->sendTextMessage(QStringLiteral("hola"));
    m->sendBinaryMessage(QByteArray(19200, 2));
    // A WebSocket delivers messages in order, so once the fourth one is written the three before
    // it have already been handled. None of them closed the connection, as the 2-byte message then
    // shows.
    ASSERT_TRUE(ClienteCrudo::girar([&] { return escrituras() >= 1; }, 5000));
    m->sendBinaryMessage(QByteArray(2, 3));
    ASSERT_TRUE(ClienteCrudo::girar([&] { return escrituras() >= 2; }, 5000));
    EXPECT_EQ(motor.llamadas("escribirMicroExterno"),
              (std::vector<std::string>{"escribirMicroExterno 19200", "escribirMicroExterno 2"}));
}

TEST_F(Micro, OtroMovilTomaElMicro) {
    // Another language than the fixture's shows that the close reason is translated.
    l10n::ponerIdioma(QStringLiteral("fr"));
    auto a = movil(receptor->codigo(), QStringLiteral("A"));
    ASSERT_TRUE(
        ClienteCrudo::girar([&] { return receptor->nombreMovil() == QLatin1String("A"); }, 5000));
    // Zero means that the close has not arrived yet; the wait further down relies on it.
    int codigo = 0;
    QString motivo;
    QObject::connect(a.get(), &QWebSocket::disconnected, [&] {
        codigo = a->closeCode();
        motivo = a->closeReason();
    });
    auto b = movil(receptor->codigo(), QStringLiteral("B"));
    ASSERT_TRUE(
        ClienteCrudo::girar([&] { return receptor->nombreMovil() == QLatin1String("B"); }, 5000));
    a->sendBinaryMessage(QByteArray(100, 1));  // late audio of the old phone
    b->sendBinaryMessage(QByteArray(200, 2));
    ASSERT_TRUE(ClienteCrudo::girar([&] { return codigo != 0 && escrituras() >= 1; }, 5000));
    // Codes from 4000 to 4999 are left to applications by the WebSocket standard, so a phone can
    // tell a takeover from an ordinary close.
    EXPECT_EQ(codigo, 4000);
    EXPECT_EQ(motivo, l10n::tr().otroMovilHaTomadoMicro());
    // A third phone during the old one's close; the microphone never goes off.
    auto c = movil(receptor->codigo(), QStringLiteral("C"));
    ASSERT_TRUE(
        ClienteCrudo::girar([&] { return receptor->nombreMovil() == QLatin1String("C"); }, 5000));
    // Waiting until the second phone is fully closed matters: the end of an old connection must
    // not switch off the microphone that the third one now holds.
    ASSERT_TRUE(
        ClienteCrudo::girar([&] { return b->state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(receptor->conectado());
    for (const auto& l : motor.llamadas("microExterno")) EXPECT_EQ(l, "microExterno 1");
    // The 100 late bytes of the first phone must not appear; only the 200 of the phone in charge
    // reach the engine.
    EXPECT_EQ(motor.llamadas("escribirMicroExterno"),
              (std::vector<std::string>{"escribirMicroExterno 200"}));
    l10n::ponerIdioma(QStringLiteral("es"));
}

TEST_F(Micro, CerrarConUnMovilMudoTerminaEnElPlazo) {
    ClienteCrudo mudo;
    ASSERT_TRUE(mudo.conectar(puerto));
    // The raw client completes the handshake and then never answers a close frame, so only the
    // receiver's own time limit can end the connection.
    mudo.enviar(mejora(url(receptor->codigo())));
    ASSERT_TRUE(ClienteCrudo::girar([&] { return receptor->conectado(); }, 5000));
    auto f = receptor->cerrar();
    // Events keep running while the close is pending, so its timer and sockets can make progress.
    EXPECT_TRUE(ClienteCrudo::girar([&] { return f.isFinished(); }, 20000));
    EXPECT_TRUE(mudo.cerrada(20000));
    EXPECT_FALSE(receptor->conectado());
    EXPECT_FALSE(receptor->escuchando());
    EXPECT_EQ(motor.llamadas("microExterno").back(), "microExterno 0");
    // And it opens again with the same code.
    const QString codigo = receptor->codigo();
    receptor->abrir().waitForFinished();
    EXPECT_TRUE(receptor->escuchando());
    EXPECT_EQ(receptor->codigo(), codigo);
}

TEST_F(Micro, Descubrimiento) {
    QUdpSocket movil;
    ASSERT_TRUE(movil.bind(QHostAddress::LocalHost, 0));
    movil.writeDatagram("VELISTO-MICRO?\n", QHostAddress::LocalHost,
                        receptor->puertoDescubrimiento());
    // Only the exact text is answered. The datagram before this one differs by a final newline and
    // gets no reply.
    movil.writeDatagram("VELISTO-MICRO?", QHostAddress::LocalHost,
                        receptor->puertoDescubrimiento());
    ASSERT_TRUE(ClienteCrudo::girar([&] { return movil.hasPendingDatagrams(); }, 5000));
    EXPECT_EQ(movil.receiveDatagram().data(),
              "{\"nombre\":\"salon\",\"puerto\":" + QByteArray::number(puerto) + "}");
    movil.writeDatagram("VELISTO-MICRO?", QHostAddress::LocalHost,
                        receptor->puertoDescubrimiento());
    ASSERT_TRUE(ClienteCrudo::girar([&] { return movil.hasPendingDatagrams(); }, 5000));
    movil.receiveDatagram();
    // Three datagrams were sent and two replies read. A reply to the first one would still be
    // waiting here.
    EXPECT_FALSE(movil.hasPendingDatagrams());
}

TEST(MicroAbrir, PuertoOcupado) {
    app();
    QTcpServer ocupado;
    ASSERT_TRUE(ocupado.listen(QHostAddress::AnyIPv4, 0));
    MotorGuion motor;
    OpcionesMicro o;
    o.puerto = ocupado.serverPort();
    o.puertoDescubrimiento = 0;
    ReceptorMicro r(motor, o);
    auto f = r.abrir();
    // The failure travels in the future: abrir() returns normally and the exception is rethrown on
    // waiting.
    EXPECT_THROW(f.waitForFinished(), ErrorVelisto);
    EXPECT_FALSE(r.escuchando());
    EXPECT_EQ(OpcionesMicro{}.puerto, 8771);
}

}  // namespace

// The real core on its null device: a 220 Hz sine sent by a phone in 20 ms
// messages is heard by live listening at MIDI 57 (A3), within 10 cents.
TEST(MicroNucleoReal, UnSenoDe220HzSeEscuchaEnSuNota) {
    app();
    // Two seconds of 16-bit mono at 48000 Hz make 192000 bytes, or 100 messages of 1920 bytes.
    const std::string seno = fixture("micro_seno_220.raw",
                                     "sox -R -n -r 48000 -b 16 -c 1 -e signed-integer -t raw {} "
                                     "synth 2 sine 220 vol 0.5");
    ASSERT_FALSE(seno.empty());
    QFile f(QString::fromStdString(seno));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray audio = f.readAll();
    std::unique_ptr<Nucleo> nucleo = Nucleo::crear(true);
    ASSERT_NE(nucleo, nullptr);
    nucleo->escucha(true);
    OpcionesMicro o;
    o.puerto = 0;
    o.puertoDescubrimiento = 0;
    ReceptorMicro receptor(*nucleo, o);
    receptor.abrir().waitForFinished();
    QWebSocket movil;
    movil.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/micro?codigo=%2&tasa=48000")
                        .arg(receptor.puerto())
                        .arg(receptor.codigo())));
    ASSERT_TRUE(ClienteCrudo::girar([&] { return receptor.conectado(); }, 5000));

    // Sent at the pace a phone records it.
    constexpr qsizetype trozo = 1920;  // 20 ms
    qsizetype enviado = 0;
    QTimer ritmo;
    QObject::connect(&ritmo, &QTimer::timeout, [&] {
        // The timer stops on the tick after the last piece, so an inactive timer together with the
        // size check means that everything was sent.
        if (enviado >= audio.size()) return ritmo.stop();
        movil.sendBinaryMessage(audio.mid(enviado, trozo));
        enviado += trozo;
    });
    ritmo.start(20);
    std::vector<double> notas;
    ASSERT_TRUE(ClienteCrudo::girar(
        [&] {
            // Unvoiced frames carry no usable note and are left out of the median.
            for (const Trama& t : nucleo->leerTramas())
                if (t.sonora && t.midi > 0) notas.push_back(t.midi);
            // Forty notes are enough to finish early. Otherwise ten will do once all the audio has
            // been sent.
            return notas.size() >= 40 ||
                   (!ritmo.isActive() && enviado >= audio.size() && notas.size() >= 10);
        },
        15000))
        << notas.size() << " voiced frames";
    // The median ignores a few stray readings, such as those at the onset, which would pull an
    // average away.
    std::sort(notas.begin(), notas.end());
    const double mediana = notas[notas.size() / 2];
    // MIDI 69 is 440 Hz and an octave is 12 semitones, so 220 Hz is 57. A tolerance of 0.10
    // semitones is 10 cents.
    EXPECT_NEAR(mediana, 57.0, 0.10);
    receptor.cerrar();
    nucleo->destruir();
}
