// The party model without its server: sign-up rules, votes, rights, play
// order, next turn, ranking, tokens, names, orders and the address lookup.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "fiesta/error_fiesta.h"
#include "fiesta/fiesta.h"
#include "l10n/idioma.h"

namespace {

// One application for the whole program, made on first use and left alive; argc and argv are
// static because Qt refers to them for its lifetime.
QCoreApplication& app() {
    static int argc = 1;
    static char nombre[] = "fiesta_modelo_test";
    static char* argv[] = {nombre, nullptr};
    static auto* a = new QCoreApplication(argc, argv);
    return *a;
}

// The song list the party asks for: one song with its optional third field and one without.
std::vector<CancionFiesta> dosCanciones() {
    return {{"a1", "Alba", QStringLiteral("Ana")}, {"b2", "Bruma", std::nullopt}};
}

struct Modelo : ::testing::Test {
    Fiesta fiesta{dosCanciones};
    int avisos = 0;
    void SetUp() override {
        app();
        // Counts notifications. The signal arrives within the call that causes it, so tests can
        // compare avisos right after a call without running the event loop.
        QObject::connect(&fiesta, &Fiesta::cambiado, [this] { ++avisos; });
    }
    // Gives the message of the ErrorFiesta thrown by f, or an empty string if nothing was thrown.
    // Other exceptions pass through and fail the test.
    QString error(const std::function<void()>& f) {
        try {
            f();
        } catch (const ErrorFiesta& e) {
            return e.mensaje();
        }
        return {};
    }
    // Ids in play order, taken from cola(); turnos() keeps the order of sign-up instead.
    std::vector<int> ids() {
        std::vector<int> r;
        for (const auto& t : fiesta.cola()) r.push_back(t->id);
        return r;
    }
};

TEST_F(Modelo, ApuntarCompruebaEnOrden) {
    const auto& t = l10n::tr();
    // Three waiting turns fill this client's allowance. The refusals below then break three, two
    // and one rules in turn: unknown song, empty name, full allowance. The message shows which
    // check came first.
    for (int i = 0; i < 3; ++i) fiesta.apuntar("a1", "Eva", "cliente-lleno");
    // Each refusal is the first check that fails.
    EXPECT_EQ(error([&] { fiesta.apuntar("zz", "", "cliente-lleno"); }),
              t.esaCancionNoEstaBiblioteca());
    EXPECT_EQ(error([&] { fiesta.apuntar("a1", " \t\x01 ", "cliente-lleno"); }),
              t.escribeTuNombre());
    EXPECT_EQ(error([&] { fiesta.apuntar("a1", "Eva", "cliente-lleno"); }),
              t.yaTienesCancionesColaEspera());
    // Taken after the refusals, so this pair of checks says only that reading turnos() notifies
    // nobody.
    const int antes = avisos;
    EXPECT_EQ(fiesta.turnos().size(), 3u);
    EXPECT_EQ(avisos, antes);

    // When one becomes current the client may sign up again.
    fiesta.siguiente();
    EXPECT_NO_THROW(fiesta.apuntar("a1", "Eva", "cliente-lleno"));
    const auto nuevo = fiesta.apuntar("b2", "Leo", "otro-cliente", VozRapida::aguda, 9);
    // Refused sign-ups use up no id: three turns, then Eva's fourth, then this one. The sequence
    // counts the same sign-ups from 0, hence 4.
    EXPECT_EQ(nuevo->id, 5);
    EXPECT_EQ(nuevo->secuencia, 4);
    EXPECT_EQ(nuevo->titulo, "Bruma");
    // The adjustment is held within -6 to 6: 9 becomes 6 here, and -10 becomes -6 below.
    EXPECT_EQ(nuevo->ajuste, 6);
    EXPECT_EQ(nuevo->voz, VozRapida::aguda);
    EXPECT_EQ(fiesta.apuntar("b2", "Leo", "tercero", VozRapida::original, -10)->ajuste, -6);
}

TEST_F(Modelo, CienEnLaColaSinContarElActual) {
    // Each turn has its own client, otherwise the limit of three per client would refuse the
    // fourth before the queue filled.
    for (int i = 0; i < 100; ++i) fiesta.apuntar("a1", "X", QStringLiteral("c%1").arg(i));
    EXPECT_EQ(error([&] { fiesta.apuntar("a1", "X", "nuevo"); }), l10n::tr().colaEstaLlena());
    // One turn becomes current and 99 wait, so one more fits and the next is refused again.
    fiesta.siguiente();
    EXPECT_NO_THROW(fiesta.apuntar("a1", "X", "nuevo"));
    EXPECT_EQ(error([&] { fiesta.apuntar("a1", "X", "otro"); }), l10n::tr().colaEstaLlena());
}

TEST_F(Modelo, ElAnfitrionEsUnSoloDuenoYTodosLePuedenVotar) {
    const QString anfitrion = fiesta.clienteAnfitrion();
    EXPECT_EQ(anfitrion, "anfitrion-" + fiesta.fichaAnfitrion());
    // Three singer names but one client id: the limit goes by client, not by name.
    for (int i = 0; i < 3; ++i) fiesta.apuntar("a1", QStringLiteral("Mano %1").arg(i), anfitrion);
    EXPECT_EQ(error([&] { fiesta.apuntar("a1", "Mano", anfitrion); }),
              l10n::tr().yaTienesCancionesColaEspera());
    EXPECT_NO_THROW(fiesta.votar(1, "invitado-1"));
    EXPECT_EQ(fiesta.turnos()[0]->votos.size(), 1u);
}

TEST_F(Modelo, VotosYDerechos) {
    const auto& t = l10n::tr();
    fiesta.apuntar("a1", "Eva", "eva-cliente");
    EXPECT_EQ(error([&] { fiesta.votar(1, "eva-cliente"); }), t.noPuedesVotarteTiMismo());
    // No turn has id 9; a vote for a missing turn is an error, unlike quitar and subir further
    // down.
    EXPECT_EQ(error([&] { fiesta.votar(9, "leo-cliente"); }), t.eseTurnoYaNoEsta());
    fiesta.votar(1, "leo-cliente");
    EXPECT_EQ(fiesta.turnos()[0]->votos.size(), 1u);
    fiesta.votar(1, "leo-cliente");  // a second vote withdraws the first
    EXPECT_TRUE(fiesta.turnos()[0]->votos.empty());

    // The last argument says whether the caller has the host's rights. With false only the turn's
    // own client may remove it; with true, as at the end of this test, any client may.
    EXPECT_EQ(error([&] { fiesta.quitar(1, "leo-cliente", false); }),
              t.soloPuedesQuitarTusTurnos());
    EXPECT_EQ(error([&] { fiesta.cambiarTono(1, "leo-cliente", 2, false, std::nullopt); }),
              t.soloPuedesCambiarTusTurnos());
    EXPECT_EQ(error([&] { fiesta.cambiarTono(7, "eva-cliente", 2, false, std::nullopt); }),
              t.eseTurnoYaNoEsta());
    // Here the fourth argument is true, so a client that does not own the turn may change it.
    fiesta.cambiarTono(1, "leo-cliente", 3, true, VozRapida::grave);
    EXPECT_EQ(fiesta.turnos()[0]->ajuste, 3);
    EXPECT_EQ(fiesta.turnos()[0]->voz, VozRapida::grave);
    // 20 is cut to 6, and the absent voice leaves the earlier one in place.
    fiesta.cambiarTono(1, "eva-cliente", 20, false, std::nullopt);
    EXPECT_EQ(fiesta.turnos()[0]->ajuste, 6);
    EXPECT_EQ(fiesta.turnos()[0]->voz, VozRapida::grave);
    int antes = avisos;
    fiesta.cambiarTono(1, "eva-cliente", std::nullopt, false, std::nullopt);
    EXPECT_EQ(avisos, antes + 1);  // notified even with nothing to change

    // An id that is gone is no error for quitar or subir, and causes no notification either.
    antes = avisos;
    fiesta.quitar(42, "eva-cliente", false);  // gone already: silent
    fiesta.subir(42);
    EXPECT_EQ(avisos, antes);
    fiesta.quitar(1, "otro", true);
    EXPECT_TRUE(fiesta.turnos().empty());
}

TEST_F(Modelo, OrdenDeLaColaSubidoVotosYApuntado) {
    for (const char* c : {"c-1111111", "c-2222222", "c-3333333", "c-4444444"})
        fiesta.apuntar("a1", "X", c);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));  // ties: sign-up order
    // Turn 3 gets two votes and turn 4 one; 1 and 2 have none and keep their sign-up order, which
    // gives 3, 4, 1, 2.
    fiesta.votar(3, "v-1");
    fiesta.votar(3, "v-2");
    fiesta.votar(4, "v-1");
    EXPECT_EQ(ids(), (std::vector<int>{3, 4, 1, 2}));
    // A raised turn goes ahead of all votes: 2 has none and still passes 3, which has two.
    fiesta.subir(2);
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 4, 1}));
    // Raising 1 takes the mark from 2, which drops back to its place by votes, behind 3 and 4.
    fiesta.subir(1);  // one raise at a time
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 4, 2}));
    // cola() hands out a copy, so emptying it leaves the party's own queue at four.
    auto copia = fiesta.cola();
    copia.clear();
    EXPECT_EQ(fiesta.cola().size(), 4u);

    // The next turn is the front of the play order, not the oldest id; it leaves turnos() and
    // becomes actual().
    EXPECT_EQ(fiesta.siguiente()->id, 1);
    EXPECT_EQ(fiesta.actual()->id, 1);
    EXPECT_EQ(fiesta.turnos().size(), 3u);
    // Ends the current turn without calling the next one.
    fiesta.terminar();
    EXPECT_EQ(fiesta.actual(), nullptr);
}

TEST_F(Modelo, SiguienteSinColaAvisaYQuitaLaPausa) {
    fiesta.ordenar(Orden::pausa);
    EXPECT_TRUE(fiesta.pausado());
    // Counted from after the pause, so the one notification expected below belongs to siguiente()
    // alone.
    const int antes = avisos;
    EXPECT_EQ(fiesta.siguiente(), nullptr);
    EXPECT_EQ(fiesta.actual(), nullptr);
    EXPECT_FALSE(fiesta.pausado());
    EXPECT_EQ(avisos, antes + 1);
}

TEST_F(Modelo, RankingOrdenadoConEmpatesEnOrdenDeLlegada) {
    // Highest score first. A and C tie at 5000 and A was noted earlier, so it stays ahead.
    fiesta.anotar("A", "t", 5000);
    fiesta.anotar("B", "t", 7000);
    fiesta.anotar("C", "t", 5000);
    fiesta.anotar("D", "t", 9000);
    std::vector<QString> nombres;
    for (const auto& p : fiesta.ranking()) nombres.push_back(p.nombre);
    EXPECT_EQ(nombres, (std::vector<QString>{"D", "B", "A", "C"}));
}

TEST(FichasFiesta, LosBytesDe248a255SeDescartan) {
    app();
    // The tokens use 31 symbols, a to z without i, l and o, then 2 to 9. 248 is 8 × 31, so
    // dropping the bytes from there up leaves each symbol equally likely under byte % 31.
    std::vector<int> bytes;
    // Guest token: 248..255 dropped, then 0, 30, 31 (= a), 61 (9), 247 (247 % 31 = 30: 9).
    for (int b = 248; b <= 255; ++b) bytes.push_back(b);
    for (int b : {0, 30, 31, 61, 247, 8}) bytes.push_back(b);
    // The host token's twelve bytes, 0 to 11, give the first twelve symbols; h is followed by j,
    // and k by m.
    for (int i = 0; i < 12; ++i) bytes.push_back(i);
    size_t i = 0;
    OpcionesFiesta o;
    // The guest token is drawn first, then the host's. at() throws if more bytes are asked for
    // than the 26 listed.
    o.azar = [&] { return static_cast<quint8>(bytes.at(i++)); };
    Fiesta f(dosCanciones, o);
    EXPECT_EQ(f.fichaInvitado(), "a9a99j");
    EXPECT_EQ(f.fichaAnfitrion(), "abcdefghjkmn");

    // With the default random source only the length and the excluded characters can be checked.
    Fiesta azar(dosCanciones);
    EXPECT_EQ(azar.fichaInvitado().size(), 6);
    for (const QChar c : azar.fichaInvitado() + azar.fichaAnfitrion())
        EXPECT_FALSE(QStringLiteral("ilo01").contains(c));
}

TEST(NombresFiesta, Limpieza) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA4");  // two UTF-16 units
    // Control characters are removed, the ends trimmed and the length held to 24 UTF-16 units.
    // With 23 letters the emoji would need units 24 and 25, so it goes whole instead of being cut
    // in half; with 22 it ends exactly at 24.
    const struct {
        QString entrada, salida;
    } casos[] = {
        {"Ana\tMaria", "AnaMaria"},
        {"  Leo \x7f ", "Leo"},
        {QString(30, u'x'), QString(24, u'x')},
        {" \t\x01\x1f ", ""},
        {QString(23, u'a') + emoji, QString(23, u'a')},
        {QString(22, u'a') + emoji, QString(22, u'a') + emoji},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Fiesta::_limpiar(c.entrada), c.salida) << c.entrada.toStdString();
}

TEST(OrdenesFiesta, ColaAsincronaYFinAlCerrar) {
    app();
    Fiesta f(dosCanciones);
    std::vector<Orden> oidas;
    bool fin = false;
    QObject::connect(&f, &Fiesta::orden, [&](Orden o) { oidas.push_back(o); });
    QObject::connect(&f, &Fiesta::finOrdenes, [&] { fin = true; });
    // The pause state changes inside ordenar(), while the signal waits for the event loop.
    f.ordenar(Orden::pausa);
    f.ordenar(Orden::saltar);
    EXPECT_TRUE(oidas.empty());  // never inside ordenar
    EXPECT_TRUE(f.pausado());    // saltar leaves it
    QCoreApplication::processEvents();
    EXPECT_EQ(oidas, (std::vector<Orden>{Orden::pausa, Orden::saltar}));
    // This order is still queued when dispose() runs, and so is the one that never arrives.
    f.ordenar(Orden::seguir);
    EXPECT_FALSE(f.pausado());
    f.dispose();
    EXPECT_TRUE(fin);
    QCoreApplication::processEvents();
    EXPECT_EQ(oidas.size(), 2u);  // lost: nobody listens any more
}

TEST(IpLocal, Listados) {
    app();
    // Feeds a made-up interface list to the lookup in place of the machine's own.
    auto ip = [](std::vector<InterfazRed> lista) {
        return Fiesta::ipLocal([lista] { return lista; }).result();
    };
    const QHostAddress lan10("10.0.0.5"), lan192("192.168.1.7"), publica("8.8.8.8");
    using L = std::vector<InterfazRed>;
    // A 192.168 address wins over a 10 address even when listed later.
    EXPECT_EQ(ip(L{{false, {lan10}}, {false, {lan192}}}), "192.168.1.7");
    // The private 172 block runs from 172.16 to 172.31; these two lie just outside it, and the
    // next two checks lie inside, one at its first address.
    EXPECT_EQ(ip(L{{false, {QHostAddress("172.15.0.1"), QHostAddress("172.32.0.1")}}}),
              std::nullopt);
    EXPECT_EQ(ip(L{{false, {QHostAddress("172.16.0.1")}}}), "172.16.0.1");
    EXPECT_EQ(ip(L{{false, {QHostAddress("172.31.9.9")}}}), "172.31.9.9");
    // Link-local addresses, IPv4 or IPv6, are passed over for a usable one on the same interface.
    EXPECT_EQ(ip(L{{false, {QHostAddress("169.254.3.3"), QHostAddress("fe80::1"), lan10}}}),
              "10.0.0.5");
    EXPECT_EQ(ip(L{{true, {lan192}}, {false, {QHostAddress("127.0.0.1")}}}), std::nullopt);
    EXPECT_EQ(ip(L{{false, {publica, QHostAddress("2001:db8::1")}}}), std::nullopt);
    // Between addresses of the same kind the first listed wins.
    EXPECT_EQ(ip(L{{false, {QHostAddress("10.1.1.1")}}, {false, {QHostAddress("10.2.2.2")}}}),
              "10.1.1.1");
    // A listing that throws does not throw out of ipLocal(); the exception waits in the future.
    auto fallo = Fiesta::ipLocal([]() -> L { throw std::runtime_error("sin red"); });
    EXPECT_THROW(fallo.waitForFinished(), std::runtime_error);
}

}  // namespace
