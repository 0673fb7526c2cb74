// The party's web server over loopback with raw sockets: the request table,
// bodies, the JSON members, rights, opening on the configured ports, and the
// song list kept until the library changes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>

#include "fiesta/error_fiesta.h"
#include "fiesta/fiesta.h"
#include "l10n/idioma.h"
#include "paquete/biblioteca.h"
#include "soporte/fixtures.h"
#include "soporte/http_crudo.h"
#include "soporte/paquete_prueba.h"

using namespace velisto::prueba;
using Json = nlohmann::ordered_json;

namespace {

// Qt holds on to argc and argv for the whole life of the application, hence the static storage.
// Tests call this first because the server's sockets and futures need an application object.
QCoreApplication& app() {
    static int argc = 1;
    static char nombre[] = "fiesta_servidor_test";
    static char* argv[] = {nombre, nullptr};
    static auto* a = new QCoreApplication(argc, argv);
    return *a;
}

// The future is already finished when returned, so opening never depends on the machine's real
// network. An empty optional plays the part of a computer with no address.
QFuture<std::optional<QString>> ipFija(std::optional<QString> ip) {
    QPromise<std::optional<QString>> p;
    p.start();
    p.addResult(ip);
    p.finish();
    return p.future();
}

// Runs events until the future ends, for five seconds at most, and returns false on timeout. A
// future that ended with an exception also counts as finished; the exception only surfaces when
// the caller then waits on it.
template <class T>
bool terminar(QFuture<T>& f) {
    return ClienteCrudo::girar([&] { return f.isFinished(); }, 5000);
}

// Client identifiers must have 8 to 64 characters, as the request table checks; these two have 18.
const QByteArray cli = "cliente-invitado-1";
const QByteArray otro = "cliente-invitado-2";

// A running party with two songs, on a port picked by the system. The second song has markup in
// its title and no artist, so the tests see that JSON carries the title unchanged and leaves the
// missing member out.
struct Servidor : ::testing::Test {
    std::unique_ptr<Fiesta> fiesta;
    QByteArray g, h;  // "/" + token
    quint16 puerto = 0;

    void SetUp() override {
        app();
        OpcionesFiesta o;
        o.buscarIp = [] { return ipFija(QStringLiteral("192.168.1.20")); };
        o.puertos = {0};
        fiesta = std::make_unique<Fiesta>(
            [] {
                return std::vector<CancionFiesta>{{"a1", "Alba", QStringLiteral("Ana")},
                                                  {"b2", "Bruma <b>", std::nullopt}};
            },
            o);
        auto abierta = fiesta->abrir();
        // Opening needs the event loop, so it is spun here first. The wait that follows then
        // returns at once and rethrows any failure.
        ASSERT_TRUE(terminar(abierta));
        abierta.waitForFinished();
        puerto = *fiesta->puerto();
        g = "/" + fiesta->fichaInvitado().toUtf8();
        h = "/" + fiesta->fichaAnfitrion().toUtf8();
    }
    // GoogleTest also runs this when an assertion in SetUp fails, so the party is shut down in
    // that case too.
    void TearDown() override { fiesta->dispose(); }

    RespuestaCruda get(const QByteArray& ruta) {
        return *pedirCrudo(puerto, peticion("GET", ruta));
    }
    RespuestaCruda post(const QByteArray& ruta, const QByteArray& cuerpo) {
        return *pedirCrudo(puerto, peticion("POST", ruta, cuerpo));
    }
    static Json json(const RespuestaCruda& r) { return Json::parse(r.cuerpo.toStdString()); }
    // An answer without an error member gives an empty string. A body that is not JSON throws
    // instead, and the test fails.
    static std::string error(const RespuestaCruda& r) {
        return json(r).value("error", std::string());
    }
};

TEST_F(Servidor, TablaDePeticiones) {
    const std::string noEncontrado = l10n::tr().noEncontrado().toStdString();
    // The token must match exactly. A change of case or one missing character gets the same 404
    // and text as having no token, so the answer gives no hint of a near match.
    const QByteArray gMayus = g.toUpper(), gCorta = g.left(g.size() - 1);
    // A bad token gets 404 with a text, while a good token with an unknown or forbidden action
    // gets 404 with an empty body. The host's order comes last and is the only row meant to change
    // the party, which the checks after the loop rely on.
    const struct {
        const char* caso;
        QByteArray bytes;
        int estado;
        QByteArray cuerpo;  // exact, or "*" for any
    } casos[] = {
        {"token without slash", peticion("GET", g), 301, ""},
        {"page", peticion("GET", g + "/"), 200, "*"},
        {"songs without c", peticion("GET", g + "/canciones"), 200,
         R"({"canciones":[{"id":"a1","titulo":"Alba","artista":"Ana"},{"id":"b2","titulo":"Bruma <b>"}]})"},
        {"state, doubled slash", peticion("GET", g + "//estado?c=" + cli), 200, "*"},
        {"no segment", peticion("GET", "/"), 404, QByteArray::fromStdString(noEncontrado)},
        {"other case", peticion("POST", gMayus + "/estado?c=" + cli), 404,
         QByteArray::fromStdString(noEncontrado)},
        {"one character short", peticion("GET", gCorta + "/"), 404,
         QByteArray::fromStdString(noEncontrado)},
        {"c of 7", peticion("GET", g + "/estado?c=1234567"), 400, "*"},
        {"c of 8", peticion("GET", g + "/estado?c=12345678"), 200, "*"},
        {"c of 64", peticion("GET", g + "/estado?c=" + QByteArray(64, 'c')), 200, "*"},
        {"c of 65", peticion("GET", g + "/estado?c=" + QByteArray(65, 'c')), 400, "*"},
        {"GET of a change", peticion("GET", g + "/apuntar?c=" + cli), 405, ""},
        {"PUT of state", peticion("PUT", g + "/estado?c=" + cli), 405, ""},
        {"POST of state", peticion("POST", g + "/estado?c=" + cli, "{}"), 404, ""},
        {"POST of another action", peticion("POST", g + "/bailar?c=" + cli, "{}"), 404, ""},
        {"guest raise", peticion("POST", g + "/subir?c=" + cli, R"({"turno":1})"), 404, ""},
        {"guest order", peticion("POST", g + "/orden?c=" + cli, R"({"orden":"pausa"})"), 404, ""},
        {"host order", peticion("POST", h + "/orden?c=" + cli, R"({"orden":"pausa"})"), 200, "*"},
    };
    for (const auto& c : casos) {
        // Names the failing row, since all the rows share the same assertions.
        SCOPED_TRACE(c.caso);
        const auto r = pedirCrudo(puerto, c.bytes);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->estado, c.estado);
        if (c.cuerpo != "*") EXPECT_EQ(r->cuerpo, c.cuerpo);
        // These three headers are required on every answer, refusals and redirects included.
        EXPECT_EQ(r->cabecera("cache-control"), "no-store");
        EXPECT_EQ(r->cabecera("x-content-type-options"), "nosniff");
        EXPECT_EQ(r->cabecera("referrer-policy"), "no-referrer");
        if (c.estado == 200 && c.cuerpo != "*" && c.bytes.contains("canciones"))
            EXPECT_EQ(r->cabecera("content-type"), "application/json; charset=utf-8");
    }
    // Only the host's order got through.
    EXPECT_TRUE(fiesta->pausado());
    // The refused sign-up by GET must not have added a turn.
    EXPECT_TRUE(fiesta->turnos().empty());
}

TEST_F(Servidor, PaginaRedireccionYCabeceras) {
    const auto pagina = get(g + "/");
    EXPECT_EQ(pagina.cabecera("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(pagina.cabecera("content-security-policy"),
              "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
              "connect-src 'self'");
    EXPECT_TRUE(pagina.cuerpo.startsWith("<!DOCTYPE html>"));
    // The policy belongs to the page alone; for JSON the header is absent and the lookup comes
    // back empty.
    EXPECT_FALSE(get(g + "/canciones").cabecera("content-security-policy"));

    // A doubled slash before the token must not lead to another host.
    for (const QByteArray& ruta : {g, "/" + g, g + "?x=1"}) {
        const auto r = get(ruta);
        EXPECT_EQ(r.estado, 301) << ruta.toStdString();
        // The address is rebuilt from the token, not echoed. Echoing "//T" would give "//T/",
        // which a browser reads as a host called T. The query is dropped as well.
        EXPECT_EQ(r.cabecera("location"), g + "/");
    }
    const auto r = get(g + "//");  // "/T//" ends with "/": the page
    EXPECT_EQ(r.estado, 200);
}

TEST_F(Servidor, CuerposDe4096y4097DeclaradosYTroceados) {
    // The turn belongs to someone else, and voting is a toggle: each accepted request from the
    // same client adds its vote or takes it back. The vote count therefore shows whether a body
    // was acted on.
    fiesta->apuntar("a1", "Eva", "dueno-del-turno");
    // Spaces after the object keep the JSON valid while giving the body an exact size. The object
    // takes 11 bytes, so 4096 needs 4085 spaces.
    auto relleno = [](qsizetype largo) {
        QByteArray b = R"({"turno":1})";
        return b + QByteArray(largo - b.size(), ' ');
    };
    const auto justo = post(g + "/votar?c=" + cli, relleno(4096));
    EXPECT_EQ(justo.estado, 200);
    EXPECT_EQ(fiesta->turnos()[0]->votos.size(), 1u);

    const auto grande = post(g + "/votar?c=" + cli, relleno(4097));
    EXPECT_EQ(grande.estado, 400);
    EXPECT_EQ(error(grande), l10n::tr().peticionDemasiadoGrande().toStdString());
    // An oversized body ends the connection, so its remaining bytes cannot be taken for the next
    // request.
    EXPECT_TRUE(grande.cierra());

    // No length is declared here, so the server has to apply the limit to the bytes it gathers.
    // With 4097 bytes there are four chunks of 1000, written 3e8 in hexadecimal, and one of 97,
    // written 61.
    auto troceado = [&](qsizetype largo) {
        const QByteArray b = relleno(largo);
        QByteArray bytes =
            "POST " + g + "/votar?c=" + cli +
            " HTTP/1.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (qsizetype i = 0; i < b.size(); i += 1000) {
            const QByteArray trozo = b.mid(i, 1000);
            bytes += QByteArray::number(trozo.size(), 16) + "\r\n" + trozo + "\r\n";
        }
        return *pedirCrudo(puerto, bytes + "0\r\n\r\n");
    };
    EXPECT_EQ(error(troceado(4097)), l10n::tr().peticionDemasiadoGrande().toStdString());
    // Still one vote: the refused body did not toggle it.
    EXPECT_EQ(fiesta->turnos()[0]->votos.size(), 1u);
    EXPECT_EQ(troceado(4096).estado, 200);
    // The accepted body is this client's second vote, which removes the first.
    EXPECT_TRUE(fiesta->turnos()[0]->votos.empty());
}

TEST_F(Servidor, CuerpoEnListaCierraYNoJsonMantieneLaConexion) {
    const std::string noValida = l10n::tr().peticionNoValida().toStdString();
    ClienteCrudo c;
    ASSERT_TRUE(c.conectar(puerto));
    // Plain text, bytes that are not UTF-8 and an object cut short all get the same answer. They
    // share one connection, so each new request also proves that the one before left it open.
    for (const QByteArray& cuerpo :
         {QByteArray("no es json"), QByteArray("\xff\xfe"), QByteArray(R"({"turno":)")}) {
        c.enviar(peticion("POST", g + "/votar?c=" + cli, cuerpo));
        const auto r = c.leer();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->estado, 400);
        EXPECT_EQ(error(*r), noValida);
        EXPECT_FALSE(r->cierra());
    }
    // A list is valid JSON but not an object. The message is the same as above, yet this time the
    // server closes the connection.
    c.enviar(peticion("POST", g + "/votar?c=" + cli, "[1]"));
    const auto r = c.leer();
    ASSERT_TRUE(r);
    EXPECT_EQ(error(*r), noValida);
    EXPECT_TRUE(r->cierra());
    EXPECT_TRUE(c.cerrada());
}

TEST_F(Servidor, AccionesYNumerosDelCuerpo) {
    const auto& t = l10n::tr();
    fiesta->apuntar("a1", "Eva", "dueno-del-1");
    fiesta->apuntar("b2", "Leo", "dueno-del-2");
    const QByteArray votar = g + "/votar?c=" + cli;
    // A number may come as text, and spaces around it are ignored: " 2 " is turn 2.
    EXPECT_EQ(post(votar, R"({"turno":" 2 "})").estado, 200);
    EXPECT_EQ(fiesta->turnos()[1]->votos.size(), 1u);
    // Hexadecimal text is read too. This is again turn 2, so the vote is taken back.
    EXPECT_EQ(post(votar, R"({"turno":"0x2"})").estado, 200);
    EXPECT_TRUE(fiesta->turnos()[1]->votos.empty());
    // Text that is no number is treated as a turn that is gone, not as a malformed request. The
    // same goes for 2.0 below, because a decimal is not accepted as an integer.
    EXPECT_EQ(error(post(votar, R"({"turno":"dos"})")), t.eseTurnoYaNoEsta().toStdString());
    EXPECT_EQ(error(post(votar, R"({"turno":2.0})")), t.eseTurnoYaNoEsta().toStdString());
    // Removing a turn that does not exist succeeds, so repeating a removal does no harm.
    EXPECT_EQ(post(g + "/quitar?c=" + cli, R"({"turno":77})").estado, 200);

    const QByteArray tono = g + "/tono?c=dueno-del-1";
    // Starts from a known voice and adjustment, so the requests below show which values are kept
    // when a member is left out.
    fiesta->cambiarTono(1, "dueno-del-1", 0, false, VozRapida::grave);
    EXPECT_EQ(post(tono, R"({"turno":1,"ajuste":9})").estado, 200);
    // The adjustment is limited to 6, so 9 becomes 6. The voice was not sent and stays as it was.
    EXPECT_EQ(fiesta->turnos()[0]->ajuste, 6);
    EXPECT_EQ(fiesta->turnos()[0]->voz, VozRapida::grave);
    EXPECT_EQ(post(tono, R"({"turno":1,"voz":"soprano"})").estado, 200);
    // An unknown voice name falls back to the original one, while the adjustment that was not sent
    // stays at 6.
    EXPECT_EQ(fiesta->turnos()[0]->voz, VozRapida::original);
    EXPECT_EQ(fiesta->turnos()[0]->ajuste, 6);
    EXPECT_EQ(post(tono, R"({"turno":1,"ajuste":2.0})").estado, 200);  // no number: left
    EXPECT_EQ(fiesta->turnos()[0]->ajuste, 6);

    // Orders are compared with their exact case. An unknown one also closes the connection and
    // leaves the party as it was.
    const auto mayus = post(h + "/orden?c=" + cli, R"({"orden":"PAUSA"})");
    EXPECT_EQ(error(mayus), t.ordenDesconocida().toStdString());
    EXPECT_TRUE(mayus.cierra());
    EXPECT_FALSE(fiesta->pausado());

    const auto apuntado =
        post(g + "/apuntar?c=" + cli,
             R"({"cancion":"b2","nombre":"  Sol\t","voz":"aguda","ajuste":"-2"})");
    EXPECT_EQ(apuntado.estado, 200);
    // The name loses the spaces and the tab around it, and the adjustment is taken from the text
    // "-2".
    EXPECT_EQ(fiesta->turnos().back()->nombre, "Sol");
    EXPECT_EQ(fiesta->turnos().back()->voz, VozRapida::aguda);
    EXPECT_EQ(fiesta->turnos().back()->ajuste, -2);
    // A voice of the wrong type is refused, unlike an unknown name, which falls back to the
    // original voice.
    EXPECT_EQ(post(g + "/apuntar?c=" + cli, R"({"cancion":"b2","nombre":"Sol","voz":3})").estado,
              400);
    // A null name counts as a missing one and gets the message that asks for it.
    EXPECT_EQ(error(post(g + "/apuntar?c=" + cli, R"({"cancion":"b2","nombre":null})")),
              t.escribeTuNombre().toStdString());
}

TEST_F(Servidor, RespuestaDeEstadoByteAByteYPorCliente) {
    fiesta->apuntar("a1", "Eva", QString::fromUtf8(cli));
    fiesta->apuntar("b2", "Leo", "dueno-del-2", VozRapida::grave, -3);
    fiesta->votar(2, QString::fromUtf8(cli));
    // Twelve scores from 0 to 1100 go in, but the ranking holds ten, so N11 down to N2 remain.
    for (int i = 0; i < 12; ++i) fiesta->anotar(QStringLiteral("N%1").arg(i), "Alba", 100 * i);
    fiesta->siguiente();  // turn 2 has a vote: it goes first
    // With no points this entry stays out of the top ten, so the expected text below does not
    // contain it.
    fiesta->anotar("</script>", "x", 0);

    const auto mio = get(g + "/estado?c=" + cli);
    // The comparison is byte by byte, so the order of the members and the lack of spaces are part
    // of the contract. The queue holds only turn 1, as turn 2 has become the current one.
    QByteArray esperado =
        R"({"anfitrion":false,"actual":{"nombre":"Leo","titulo":"Bruma <b>"},"pausado":false,"tono":true,)"
        R"("cola":[{"id":1,"titulo":"Alba","nombre":"Eva","votos":0,"votado":false,"mio":true,"voz":"original","ajuste":0}],)"
        R"("ranking":[)";
    // Builds the ranking from the highest total, 1100, down to 200, with a comma after each entry
    // but the last.
    for (int i = 11; i >= 2; --i)
        esperado += R"({"nombre":"N)" + QByteArray::number(i) + R"(","titulo":"Alba","total":)" +
                    QByteArray::number(100 * i) + "}" + (i > 2 ? "," : "");
    esperado += "]}";
    EXPECT_EQ(mio.cuerpo, esperado);
    EXPECT_EQ(mio.cabecera("content-type"), "application/json; charset=utf-8");

    // Ending the current song leaves nobody singing, which the state shows as null. The next
    // sign-up gets number 3: turn 2 is over and its number is not used again.
    fiesta->terminar();
    fiesta->apuntar("b2", "Leo", "dueno-del-2");
    fiesta->votar(3, QString::fromUtf8(cli));
    const Json a = json(get(g + "/estado?c=" + cli));
    // The same party seen by another client with the host's token: the marks for vote and
    // ownership depend on the client, and the host flag on the token.
    const Json b = json(get(h + "/estado?c=" + otro));
    // Turn 3 has a vote and leads; turn 1 is this client's.
    EXPECT_EQ(a["cola"][0]["votado"], true);
    EXPECT_EQ(b["cola"][0]["votado"], false);
    EXPECT_EQ(a["cola"][1]["mio"], true);
    EXPECT_EQ(b["cola"][1]["mio"], false);
    EXPECT_EQ(b["anfitrion"], true);
    EXPECT_EQ(a["actual"], nullptr);
    EXPECT_EQ(a["ranking"].size(), 10u);

    // The server's text is the state object's compact JSON, for every
    // client, also right after a change.
    for (const char* c : {"cliente-invitado-1", "dueno-del-2", "nadie-de-nada"}) {
        for (bool anfitrion : {false, true}) {
            // The two ways of producing the state must not drift apart. The clients tried are a
            // voter, a turn's owner and one with no part in the party, each as guest and as host.
            EXPECT_EQ(fiesta->textoEstado(c, anfitrion), fiesta->estado(c, anfitrion).dump());
        }
    }
    // Turns 1 and 3 now have one vote each, and turn 1 goes first. This client voted only for turn
    // 1, so its mark must be on the first entry.
    fiesta->votar(1, QString::fromUtf8(otro));
    EXPECT_EQ(fiesta->textoEstado(otro, false), fiesta->estado(otro, false).dump());
    EXPECT_EQ(json(get(g + "/estado?c=" + otro))["cola"][0]["votado"], true);
}

// Each guest's song list and each sign-up read the whole library on the
// event loop (33 to 51 ms for 2000 songs). The list is read once and kept
// while the library's count of changes stands, and follows the library
// through an import, a rename, a re-import and a delete.
TEST(ListaFiesta, SeGuardaYSigueALaBiblioteca) {
    app();
    Biblioteca biblioteca(QString::fromStdString(carpetaTemporal("fiesta_lista")));
    // Counts the calls to the song callback, that is, the full readings of the library. The
    // expected totals below depend on every request made before them.
    int lecturas = 0;
    OpcionesFiesta o;
    o.buscarIp = [] { return ipFija(QStringLiteral("127.0.0.1")); };
    o.puertos = {0};
    o.escucha = QHostAddress::LocalHost;
    // The party compares this count with the one its kept list was read at. Without a change it
    // serves the list again and does not call the callback.
    o.versionCanciones = &Biblioteca::version;
    Fiesta fiesta(
        [&] {
            ++lecturas;
            std::vector<CancionFiesta> l;
            for (const Cancion& c : biblioteca.canciones())
                l.push_back({c.id(), c.titulo(), c.artista()});
            return l;
        },
        o);
    auto abierta = fiesta.abrir();
    ASSERT_TRUE(terminar(abierta));
    const QByteArray g = "/" + fiesta.fichaInvitado().toUtf8();
    auto titulos = [&] {
        const auto r = pedirCrudo(*fiesta.puerto(), peticion("GET", g + "/canciones"));
        std::vector<std::string> t;
        if (!r || r->estado != 200) return t;
        const Json j = Json::parse(r->cuerpo.toStdString());
        for (const Json& c : j["canciones"]) t.push_back(c["titulo"].get<std::string>());
        return t;
    };

    EXPECT_TRUE(titulos().empty());
    EXPECT_TRUE(titulos().empty());
    // Two requests cost one reading, so an empty list is kept just like a full one.
    EXPECT_EQ(lecturas, 1);

    const Cancion demo = biblioteca.importar(QString::fromStdString(paqueteDemo()));
    const std::string titulo = demo.titulo().toStdString();
    EXPECT_EQ(titulos(), std::vector<std::string>{titulo});
    // A sign-up finds the song in the kept list.
    const auto apuntado = pedirCrudo(
        *fiesta.puerto(),
        peticion("POST", g + "/apuntar?c=cliente-invitado-1",
                 QByteArray::fromStdString(
                     Json{{"cancion", demo.id().toStdString()}, {"nombre", "Ana"}}.dump())));
    ASSERT_TRUE(apuntado);
    EXPECT_EQ(apuntado->estado, 200);
    EXPECT_EQ(titulos(), std::vector<std::string>{titulo});
    // The import caused the second reading. The sign-up and the repeated list used what was kept.
    EXPECT_EQ(lecturas, 2);

    // The rename goes through a separate song object opened from the folder, not through the
    // library instance, and must still raise the count.
    Cancion::abrir(demo.carpeta()).renombrar(QStringLiteral("Renombrada"));
    EXPECT_EQ(titulos(), std::vector<std::string>{"Renombrada"});
    // Importing the same package again brings its own title back in place of the new name, and the
    // list still has one song.
    biblioteca.importar(QString::fromStdString(paqueteDemo()));
    EXPECT_EQ(titulos(), std::vector<std::string>{titulo});
    biblioteca.borrar(Cancion::abrir(demo.carpeta()));
    EXPECT_TRUE(titulos().empty());
    // One reading each for the empty library, the import, the rename, the second import and the
    // delete.
    EXPECT_EQ(lecturas, 5);
    fiesta.dispose();
}

TEST(AbrirFiesta, DireccionesPuertosYFallos) {
    app();
    auto canciones = [] { return std::vector<CancionFiesta>{}; };
    const auto& t = l10n::tr();

    // No address: nothing bound, no port tried.
    QTcpServer ocupado;
    // Holds a port for the whole test, which gives the cases below one that is certain to be busy.
    ASSERT_TRUE(ocupado.listen(QHostAddress::AnyIPv4, 0));
    OpcionesFiesta o;
    o.buscarIp = [] { return ipFija(std::nullopt); };
    // The only port offered is the busy one. Had it been tried, the error would be the one about
    // opening the page, not the one about the missing connection.
    o.puertos = {ocupado.serverPort()};
    Fiesta sinRed(canciones, o);
    auto f1 = sinRed.abrir();
    ASSERT_TRUE(terminar(f1));
    try {
        // Rethrows the failure stored in the future. Reaching the next line means that opening
        // succeeded, which is recorded as a failure.
        f1.waitForFinished();
        ADD_FAILURE() << "opened without an address";
    } catch (const ErrorFiesta& e) {
        EXPECT_EQ(e.mensaje(), t.esteEquipoNoEstaConectado());
    }
    EXPECT_FALSE(sinRed.puerto());
    EXPECT_FALSE(sinRed.direccion());

    // All ports busy.
    o.buscarIp = [] { return ipFija(QStringLiteral("10.0.0.2")); };
    Fiesta llena(canciones, o);
    auto f2 = llena.abrir();
    ASSERT_TRUE(terminar(f2));
    try {
        f2.waitForFinished();
        ADD_FAILURE() << "opened on a busy port";
    } catch (const ErrorFiesta& e) {
        // Made with an empty detail, the text gives the fixed start of the message. The size check
        // then requires some reason to follow it.
        EXPECT_TRUE(e.mensaje().startsWith(t.noPudoAbrirPaginaFiesta(QString()))) << e.what();
        EXPECT_GT(e.mensaje().size(), t.noPudoAbrirPaginaFiesta(QString()).size());
    }
    // The address was found before the ports were tried, so it stays known although no port
    // opened.
    EXPECT_EQ(llena.ip(), "10.0.0.2");
    EXPECT_FALSE(llena.puerto());

    // A busy port is skipped; the addresses end in "/".
    o.puertos = {ocupado.serverPort(), 0};
    Fiesta buena(canciones, o);
    auto f3 = buena.abrir();
    ASSERT_TRUE(terminar(f3));
    EXPECT_NO_THROW(f3.waitForFinished());
    ASSERT_TRUE(buena.puerto());
    EXPECT_NE(*buena.puerto(), ocupado.serverPort());
    EXPECT_EQ(
        buena.direccion(),
        QStringLiteral("http://10.0.0.2:%1/%2/").arg(*buena.puerto()).arg(buena.fichaInvitado()));
    EXPECT_EQ(
        buena.direccionAnfitrion(),
        QStringLiteral("http://10.0.0.2:%1/%2/").arg(*buena.puerto()).arg(buena.fichaAnfitrion()));
    const auto puerto = *buena.puerto();
    auto f4 = buena.abrir();  // running: nothing
    ASSERT_TRUE(terminar(f4));
    // Opening a running party finishes without an error and keeps the port, so addresses already
    // handed out stay valid.
    EXPECT_EQ(buena.puerto(), puerto);
    buena.dispose();
    // After disposal the party no longer reports a port.
    EXPECT_FALSE(buena.puerto());

    // The phone microphone's only port is never among the party's.
    const OpcionesFiesta defecto;
    EXPECT_EQ(defecto.puertos,
              (std::vector<quint16>{8770, 8772, 8773, 8774, 8775, 8776, 8777, 8778, 8779}));
}

}  // namespace
