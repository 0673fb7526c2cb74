// The cloud client against the scripted loopback server: the sign-in file,
// addresses, headers, the failure mapping and the token's reach.
#include "nube/nube.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "comun/edicion.h"
#include "l10n/idioma.h"
#include "nube/error_nube.h"
#include "soporte/futuro_prueba.h"
#include "soporte/servidor_falso.h"

using namespace velisto::prueba;
using namespace std::chrono_literals;

namespace {

QString carpeta() {
    return QString::fromStdString(carpetaTemporal("nube"));
}

void escribir(const QString& ruta, const QByteArray& b) {
    QFile f(ruta);
    // A fatal assertion returns from this helper alone, so the calling test still goes on after a
    // failed open.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// Limits far above what the scripted server takes on a busy machine (500 ms
// failed there); the cases that test a limit use `cortas`, against a server
// that never answers or stalls for good.
OpcionesNube holgadas() {
    OpcionesNube o;
    o.plazo = 20s;
    o.plazoTraduccion = 20s;
    o.plazoSubida = 20s;
    o.inactividad = 20s;
    o.intervaloSeguir = 10ms;
    return o;
}

OpcionesNube cortas() {
    // Starts from the roomy limits and lowers two of them; the translation and upload limits stay
    // at 20 s.
    OpcionesNube o = holgadas();
    o.plazo = 1s;
    o.inactividad = 1s;
    return o;
}

// Awaits a request and gives the ErrorNube it failed with.
std::optional<ErrorNube> errorDe(QFuture<Json> f) {
    // The function returns a value, so a fatal assertion cannot be used here; the check is
    // recorded and the code goes on.
    EXPECT_TRUE(terminar(f));
    try {
        // Waiting on a failed future rethrows the exception stored in it, which is how the error
        // reaches the handlers below.
        f.waitForFinished();
    } catch (const ErrorNube& e) {
        return e;
    } catch (...) {
    }
    // Reached both on success and on an exception of another type, so a caller's `ASSERT_TRUE(e)`
    // fails in either case.
    return std::nullopt;
}

}  // namespace

TEST(Nube, LeeElArchivoDeSesion) {
    appQt();
    struct Caso {
        const char* contenido;
        // Empty means that the file must count as no session at all: a token that is not text, a
        // missing or textual user number, broken JSON, or a root that is not an object.
        std::optional<std::int64_t> usuario;
    } casos[] = {
        {R"({"token":"abc","usuario":12.0})", 12},
        {R"({"token":"abc","usuario":7.9})", 7},
        {R"({"token":5,"usuario":12})", std::nullopt},
        {R"({"token":"abc"})", std::nullopt},
        {R"({"token":"abc","usuario":"12"})", std::nullopt},
        {"no es json", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto& c : casos) {
        const QString d = carpeta();
        escribir(QDir(d).filePath("nube.json"), c.contenido);
        // The address is a placeholder that no line here contacts: the cases look at the session
        // read from the folder and send no request.
        Nube n("http://127.0.0.1:1", d);
        ASSERT_EQ(n.sesion().has_value(), c.usuario.has_value()) << c.contenido;
        // A fractional number is cut, not rounded: 7.9 gives user 7. The assertion above
        // guarantees that both sides hold a value before they are dereferenced.
        if (c.usuario) EXPECT_EQ(n.sesion()->usuario, *c.usuario);
    }
    Nube sinArchivo("", carpeta());
    EXPECT_FALSE(sinArchivo.sesion());
}

TEST(Nube, GuardaLaSesionSoloParaSuDuenoYLaBorraAlSalir) {
    appQt();
    // The test does not create this subfolder, so saving the session has to work from a folder
    // path that was merely named.
    const QString d = QDir(carpeta()).filePath("nueva");
    Nube n("", d);
    n._guardar(Sesion{"secreto", 3});
    const QString ruta = QDir(d).filePath("nube.json");
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), R"({"token":"secreto","usuario":3})");
    // An exact comparison, so any group or other bit fails it. Qt reports the rights of the
    // current user next to those of the owner, which is why both pairs appear.
    EXPECT_EQ(QFileInfo(ruta).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
    // A second client on the same folder shows that the session comes back from the file and not
    // from the memory of `n`. Signing out must then clear both.
    Nube otra("", d);
    ASSERT_TRUE(otra.sesion());
    EXPECT_EQ(otra.sesion()->token, "secreto");
    otra.salir();
    EXPECT_FALSE(otra.sesion());
    EXPECT_FALSE(QFile::exists(ruta));
}

TEST(Nube, DireccionYCabecerasEnOrden) {
    appQt();
    ServidorFalso s(Json{{"rutas", {{"/base/v1/trabajos", {{"json", {{"ok", 1}}}}}}}});
    ASSERT_TRUE(s.enMarcha());
    const QString d = carpeta();
    escribir(QDir(d).filePath("nube.json"), R"({"token":"t0k","usuario":1})");
    // The base ends in two slashes on purpose: they are dropped before the path is joined, so
    // "/base//" with "/v1/x" gives "/base/v1/x".
    Nube n(s.url("/base//"), d, holgadas());
    EXPECT_EQ(n._u("/v1/x").toString(), s.url("/base/v1/x"));
    auto f = n._pedir("POST", "/v1/trabajos", Json{{"b", "ñ"}});
    ASSERT_TRUE(terminar(f));
    EXPECT_EQ(f.result()["ok"], 1);
    auto g = n._pedir("GET", "/v1/trabajos");
    ASSERT_TRUE(terminar(g));
    const auto p = s.peticiones("/base/v1/trabajos");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]["cuerpo"], R"({"b":"ñ"})");
    // The charset goes with a body: the POST names it, the GET without a body sends the bare type.
    EXPECT_EQ(p[0]["cabeceras"]["content-type"], "application/json; charset=utf-8");
    EXPECT_EQ(p[1]["cabeceras"]["content-type"], "application/json");
    for (const auto& q : p) {
        EXPECT_EQ(q["cabeceras"]["x-edicion"], edicionCompilada().toStdString());
        EXPECT_EQ(q["cabeceras"]["authorization"], "Bearer t0k");
        // Gathers the three headers of interest in the order the server's record lists them;
        // others, such as those the HTTP layer adds, are skipped so that they cannot upset the
        // comparison.
        std::vector<std::string> orden;
        for (const auto& [k, v] : q["cabeceras"].items())
            if (k == "content-type" || k == "x-edicion" || k == "authorization") orden.push_back(k);
        EXPECT_EQ(orden, (std::vector<std::string>{"content-type", "x-edicion", "authorization"}));
    }
}

TEST(Nube, FallosDelServicio) {
    appQt();
    const auto& t = l10n::tr();
    // The routes cover each source of the message. A textual `detail` is shown as it came, markup
    // included; a missing one at 429 gives the daily limit text, and the number 5 at 500 gives the
    // generic text with the status. "/lento" stops after 2 of the 7 bytes of its body.
    ServidorFalso s(Json{{"rutas",
                          {{"/429d", {{"estado", 429}, {"json", {{"detail", "<b>cupo</b>"}}}}},
                           {"/429", {{"estado", 429}}},
                           {"/500", {{"estado", 500}, {"json", {{"detail", 5}}}}},
                           {"/404", {{"estado", 404}, {"json", {{"detail", "no está"}}}}},
                           {"/vacio", {{"cuerpo", ""}}},
                           {"/texto", {{"cuerpo", "hola"}}},
                           {"/mudo", {{"sin_respuesta", true}}},
                           {"/lento", {{"cuerpo", "{\"a\":1}"}, {"parar_tras", 2}}}}}});
    ASSERT_TRUE(s.enMarcha());
    Nube n(s.url(), carpeta(), holgadas());
    // Same server, short limits: used for the two routes that never complete, so that each costs
    // about a second and not twenty.
    Nube corta(s.url(), carpeta(), cortas());
    struct Caso {
        const char* ruta;
        QString mensaje;
        // Empty when the request timed out, even for "/lento", where the server had already begun
        // to answer.
        std::optional<int> codigo;
        Nube* cliente;
    } casos[] = {
        {"/429d", "<b>cupo</b>", 429, &n},
        {"/429", t.hasLlegadoLimiteHoy(), 429, &n},
        {"/500", t.errorServidor(500), 500, &n},
        {"/404", "no está", 404, &n},
        {"/mudo", t.servidorNoRespondeCompruebaConexion(), std::nullopt, &corta},
        // Silent in the middle of the body: bounded too.
        {"/lento", t.servidorNoRespondeCompruebaConexion(), std::nullopt, &corta},
    };
    for (const auto& c : casos) {
        auto e = errorDe(c.cliente->_pedir("GET", c.ruta));
        ASSERT_TRUE(e) << c.ruta;
        EXPECT_EQ(e->mensaje(), c.mensaje) << c.ruta;
        EXPECT_EQ(e->codigo(), c.codigo) << c.ruta;
    }
    // An answer with a good status but an empty or unparsable body is not a failure: the request
    // succeeds with a null JSON, which callers must be ready for.
    for (const char* r : {"/vacio", "/texto"}) {
        auto f = n._pedir("GET", r);
        ASSERT_TRUE(terminar(f));
        EXPECT_TRUE(f.result().is_null()) << r;
    }
    // Nothing listens on this port, so the connection itself fails; that has its own text,
    // different from the one for a server that stays silent.
    Nube cerrado(ServidorFalso::puertoCerrado(), carpeta(), holgadas());
    auto e = errorDe(cerrado._pedir("GET", "/v1"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->mensaje(), t.sinConexionServidor());
    EXPECT_FALSE(e->codigo());
    // A base that is not http/https is refused before anything is sent.
    Nube archivo("file:///tmp", carpeta(), holgadas());
    // The refusal arrives through the future: the call itself returns normally and waiting on the
    // result throws.
    auto f = archivo._pedir("GET", "/x");
    ASSERT_TRUE(terminar(f));
    EXPECT_THROW(f.waitForFinished(), ErrorHttp);
}

// A package transfer wrote whatever the address handed out sent, with no
// total: a stream without end filled the disk before the import's caps
// applied. It stops at the cap (declared or arriving) with the text of an
// incomplete download and leaves no file; a package of exactly the cap
// passes.
TEST(Nube, UnPaqueteSinFinOMayorQueElTopeNoQuedaEnDisco) {
    appQt();
    const QString dir = carpeta();
    const QString tope = dir + "/tope.bin";
    // Exactly 1 MiB, 1048576 bytes, the same figure as `maxPaquete` below. "/justo" sends it as it
    // is and "/grande" adds one byte, so the two sit on either side of the limit.
    escribir(tope, QByteArray(1 << 20, 't'));
    ServidorFalso otro(
        Json{{"rutas",
              {{"/sinfin",
                {{"cuerpo", ""}, {"extra", 1ll << 40}, {"sin_largo", true}, {"trozo", 65536}}},
               {"/grande", {{"archivo", tope.toStdString()}, {"extra", 1}, {"trozo", 65536}}},
               {"/justo", {{"archivo", tope.toStdString()}}}}}});
    ASSERT_TRUE(otro.enMarcha());
    Json rutas;
    // Each id doubles as song name and as path on the storage server, so the file to look for is
    // `<id>.velisto` in `dir`.
    for (const char* id : {"sinfin", "grande", "justo"})
        rutas[std::string("/v1/trabajos/") + id + "/paquete"] = Json{
            {"json", {{"cancion", id}, {"url", otro.url(QStringLiteral("/") + id).toStdString()}}}};
    ServidorFalso s(Json{{"rutas", rutas}});
    ASSERT_TRUE(s.enMarcha());
    OpcionesNube o = holgadas();
    o.maxPaquete = 1 << 20;
    Nube n(s.url(), dir, o);
    for (const char* id : {"sinfin", "grande"}) {
        SCOPED_TRACE(id);
        QFuture<Descarga> f = n.descargar(id, dir);
        ASSERT_TRUE(terminar(f, 20000));
        EXPECT_EQ(mensajeDeFallo(f), l10n::tr().descargaLlegoIncompleta());
        // A partial file left under the final name could later be taken for a whole package, so
        // its absence is checked as well as the message.
        EXPECT_FALSE(QFile::exists(dir + "/" + id + ".velisto"));
    }
    QFuture<Descarga> f = n.descargar("justo", dir);
    ASSERT_TRUE(terminar(f, 20000));
    // An empty message means that the download succeeded. It is asserted first because `result()`
    // on a failed future would throw and hide the reason.
    ASSERT_EQ(mensajeDeFallo(f), "");
    EXPECT_EQ(f.result().ruta, dir + "/justo.velisto");
    EXPECT_EQ(QFileInfo(dir + "/justo.velisto").size(), 1 << 20);
}

TEST(Nube, Un401CierraLaSesionYLaSiguientePeticionVaSinToken) {
    appQt();
    ServidorFalso s(Json{{"rutas",
                          {{"/a", {{"estado", 401}, {"json", {{"detail", "x"}}}}},
                           {"/b", {{"json", Json::object()}}}}}});
    ASSERT_TRUE(s.enMarcha());
    const QString d = carpeta();
    escribir(QDir(d).filePath("nube.json"), R"({"token":"t","usuario":1})");
    Nube n(s.url(), d, holgadas());
    auto e = errorDe(n._pedir("GET", "/a"));
    ASSERT_TRUE(e);
    // The service's own `detail`, "x", gives way to the expired session text at 401, unlike at 404
    // or 429.
    EXPECT_EQ(e->mensaje(), l10n::tr().tuSesionHaCaducadoVuelve());
    EXPECT_EQ(e->codigo(), 401);
    // Both copies must go, the one in memory and the one on disk; otherwise a restart would bring
    // the rejected token back.
    EXPECT_FALSE(n.sesion());
    EXPECT_FALSE(QFile::exists(QDir(d).filePath("nube.json")));
    auto f = n._pedir("GET", "/b");
    ASSERT_TRUE(terminar(f));
    // The request after the 401 still goes out, just without the sign-in header.
    EXPECT_FALSE(s.peticiones("/b")[0]["cabeceras"].contains("authorization"));
}

TEST(Nube, ElTokenNoSigueUnaRedireccionAOtroOrigen) {
    appQt();
    // Another port makes this another origin. It would answer "/robado" normally, so a redirect
    // that was followed would show up among its requests.
    ServidorFalso otro(Json{{"rutas", {{"/robado", {{"json", Json::object()}}}}}});
    ASSERT_TRUE(otro.enMarcha());
    ServidorFalso s(Json{
        {"rutas",
         {
             {"/fuera",
              {{"estado", 302}, {"cabeceras", {{"Location", otro.url("/robado").toStdString()}}}}},
         }}});
    ASSERT_TRUE(s.enMarcha());
    const QString d = carpeta();
    escribir(QDir(d).filePath("nube.json"), R"({"token":"t","usuario":1})");
    Nube n(s.url(), d, holgadas());
    auto f = n._pedir("GET", "/fuera");
    // How the request ends is left open; what counts is that it ends and that the other server saw
    // no request, with or without the token.
    ASSERT_TRUE(terminar(f));
    EXPECT_TRUE(otro.peticiones().empty());
}
