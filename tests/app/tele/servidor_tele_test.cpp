// The TV library server over loopback: discovery datagrams, pairing and its
// code rules, authorisation against teles.json, the song list and the
// package, read back by Python's zipfile and imported by the library.
#include "tele/servidor_tele.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <map>

#include "comun/escritura_atomica.h"
#include "paquete/biblioteca.h"
#include "soporte/fixtures.h"
#include "soporte/http_crudo.h"
#include "soporte/paquete_prueba.h"
#include "tele/error_tele.h"

using namespace velisto::prueba;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char nombre[] = "tele_servidor_test";
    static char* argv[] = {nombre, nullptr};
    static auto* a = new QCoreApplication(argc, argv);
    return *a;
}

// A song folder written by hand: a manifest whose "sha256" names a missing
// backing-vocals stem, a key leading out of the folder and a plain file.
void cancionHecha(const QString& carpeta) {
    QDir().mkpath(carpeta + "/otra");
    escribirAtomicamente(carpeta + "/instrumental.opus", QByteArray(3000, 'i'));
    escribirAtomicamente(carpeta + "/voz.opus", QByteArray(2000, 'v'));
    escribirAtomicamente(carpeta + "/letra.json", QByteArray(500, ' ') + "{}");
    escribirAtomicamente(carpeta + "/otra/nota.txt", "nota");
    escribirAtomicamente(carpeta + "/../fuera.txt", "fuera");
    escribirAtomicamente(
        carpeta + "/manifest.json",
        R"({"formato":"velisto-paquete","version_formato":1,"id":"hecha","titulo":"Hecha a mano","artista":null,)"
        R"("duracion_s":215,"pistas":{"instrumental":"instrumental.opus","voz":"voz.opus","coros":"coros.opus"},)"
        R"("sha256":{"voz.opus":"x","../fuera.txt":"x","instrumental.opus":"x","coros.opus":"x",)"
        R"("letra.json":"x","otra/nota.txt":"x","voz.opus":"x"}})");
}

// A song of one stored stem whose bytes name the song, so that a package
// shows in the clear which song it holds. The title is a JSON value.
void cancionSimple(const QString& carpeta, const std::string& id,
                   const std::string& titulo = "\"Simple\"") {
    QDir().mkpath(carpeta);
    escribirAtomicamente(carpeta + "/voz.opus", QByteArray::fromStdString("voz de " + id));
    escribirAtomicamente(
        carpeta + "/manifest.json",
        QByteArray::fromStdString(R"({"formato":"velisto-paquete","version_formato":1,"id":")" +
                                  id + R"(","titulo":)" + titulo +
                                  R"(,"duracion_s":10,"sha256":{"voz.opus":"x"}})"));
}

struct Tele : ::testing::Test {
    QString datos;
    std::unique_ptr<Biblioteca> biblioteca;
    std::unique_ptr<ServidorTele> tele;
    OpcionesTele opciones;
    quint16 puerto = 0;
    int avisos = 0;

    void SetUp() override {
        app();
        datos = QString::fromStdString(carpetaTemporal("tele"));
        biblioteca = std::make_unique<Biblioteca>(datos);
        opciones.puertos = {0};
        opciones.puertoDescubrimiento = 0;
        opciones.nombreEquipo = QStringLiteral("salon");
        // The refusal in the pause is checked right after the pause begins,
        // which on a busy machine can take longer than 300 ms.
        opciones.pausaInicial = 2s;
        opciones.pausaMaxima = 4s;
        abrir();
    }
    void abrir() {
        Biblioteca* b = biblioteca.get();
        tele = std::make_unique<ServidorTele>([b] { return b->canciones(); }, datos, opciones);
        QObject::connect(tele.get(), &ServidorTele::cambiado, [this] { ++avisos; });
        tele->abrir();
        puerto = *tele->puerto();
    }

    RespuestaCruda pedir(const QByteArray& metodo, const QByteArray& ruta,
                         const QByteArray& cuerpo = {}, const QByteArray& ficha = {}) {
        QByteArray b = peticion(metodo, ruta, cuerpo);
        if (!ficha.isEmpty())
            b.insert(b.indexOf("\r\n") + 2, "Authorization: Bearer " + ficha + "\r\n");
        return *pedirCrudo(puerto, b);
    }
    static std::string error(const RespuestaCruda& r) {
        return Json::parse(r.cuerpo.toStdString()).value("error", std::string());
    }
    QByteArray emparejar(const QByteArray& codigo,
                         const QByteArray& nombre = "\"Tele del salón\"") {
        const auto r =
            pedir("POST", "/v1/emparejar", "{\"codigo\":" + codigo + ",\"nombre\":" + nombre + "}");
        if (r.estado != 200) return {};
        return QByteArray::fromStdString(
            Json::parse(r.cuerpo.toStdString())["ficha"].get<std::string>());
    }
};

TEST_F(Tele, DescubrimientoSoloConElTextoExacto) {
    ASSERT_TRUE(tele->descubrimiento());
    QUdpSocket tv;
    ASSERT_TRUE(tv.bind(QHostAddress::LocalHost, 0));
    const QHostAddress aqui(QHostAddress::LocalHost);
    for (const QByteArray& malo : {QByteArray("VELISTO-TELE?\n"), QByteArray("VELISTO-TELE?\xff"),
                                   QByteArray("velisto-tele?")})
        tv.writeDatagram(malo, aqui, tele->puertoDescubrimiento());
    tv.writeDatagram("VELISTO-TELE?", aqui, tele->puertoDescubrimiento());
    ASSERT_TRUE(ClienteCrudo::girar([&] { return tv.hasPendingDatagrams(); }, 5000));
    const QNetworkDatagram d = tv.receiveDatagram();
    EXPECT_EQ(d.data(),
              "{\"nombre\":\"salon\",\"puerto\":" + QByteArray::number(puerto) + ",\"version\":1}");
    // Answered in order: an answer to any earlier datagram would be here.
    tv.writeDatagram("VELISTO-TELE?", aqui, tele->puertoDescubrimiento());
    ASSERT_TRUE(ClienteCrudo::girar([&] { return tv.hasPendingDatagrams(); }, 5000));
    tv.receiveDatagram();
    EXPECT_FALSE(tv.hasPendingDatagrams());
}

TEST_F(Tele, RutasSinEmparejarYCuerpos) {
    const struct {
        const char* caso;
        QByteArray bytes;
        int estado;
        const char* error;
    } casos[] = {
        {"GET of pairing, unpaired", peticion("GET", "/v1/emparejar"), 401, "tele sin emparejar"},
        {"songs, unpaired", peticion("GET", "/v1/canciones"), 401, "tele sin emparejar"},
        {"not under v1", peticion("GET", "/x"), 404, "no encontrado"},
        {"v1 alone", peticion("GET", "/v1"), 404, "no encontrado"},
        {"lower-case bearer", "GET /v1/canciones HTTP/1.1\r\nAuthorization: bearer x\r\n\r\n", 401,
         "tele sin emparejar"},
        {"two authorizations",
         "GET /v1/canciones HTTP/1.1\r\nAuthorization: Bearer x\r\nauthorization: Bearer y\r\n\r\n",
         400, "petición no válida"},
        {"1025 declared", peticion("POST", "/v1/emparejar", QByteArray(1025, ' ')), 400,
         "petición demasiado grande"},
        {"1025 chunked",
         "POST /v1/emparejar HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n401\r\n" +
             QByteArray(1025, ' ') + "\r\n0\r\n\r\n",
         400, "petición demasiado grande"},
        {"bad UTF-8", peticion("POST", "/v1/emparejar", "{\"codigo\":\"\xff\"}"), 400,
         "petición no válida"},
        {"array", peticion("POST", "/v1/emparejar", "[1234]"), 400, "petición no válida"},
        {"empty", peticion("POST", "/v1/emparejar", ""), 400, "petición no válida"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const auto r = pedirCrudo(puerto, c.bytes);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->estado, c.estado);
        EXPECT_EQ(error(*r), c.error);
        EXPECT_EQ(r->cabecera("cache-control"), "no-store");
    }
    EXPECT_EQ(tele->fallos(), 0);
}

TEST_F(Tele, EmparejarNombresYCodigos) {
    const QString primero = tele->codigo();
    ASSERT_GE(primero.toInt(), 1000);
    ASSERT_LE(primero.toInt(), 9999);
    // A JSON number equal to the code pairs; the code is then renewed.
    const QByteArray ficha = emparejar(primero.toUtf8(), "\"" + QByteArray(40, 'n') + "\"");
    ASSERT_EQ(ficha.size(), 43);
    EXPECT_NE(tele->codigo(), primero);
    ASSERT_EQ(tele->teles().size(), 1u);
    EXPECT_EQ(tele->teles()[0].nombre, QString(30, u'n'));
    EXPECT_EQ(
        tele->teles()[0].huella,
        QString::fromLatin1(QCryptographicHash::hash(ficha, QCryptographicHash::Sha256).toHex()));
    // A text code with blanks around it pairs; a name of control characters
    // only is stored as "Tele".
    EXPECT_FALSE(
        emparejar("\" " + tele->codigo().toUtf8() + " \"", "\"\\u0001\\t \\u007f\"").isEmpty());
    ASSERT_EQ(tele->teles().size(), 2u);
    EXPECT_EQ(tele->teles()[1].nombre, "Tele");
    EXPECT_EQ(
        pedir("POST", "/v1/emparejar", "{\"codigo\":" + tele->codigo().toUtf8() + ".0}").estado,
        403);
    EXPECT_EQ(pedir("POST", "/v1/emparejar", "{\"nombre\":\"sin codigo\"}").estado, 403);
    EXPECT_EQ(tele->fallos(), 2);

    // Nine wrong, then the right one: pairs and resets the count.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(error(pedir("POST", "/v1/emparejar", "{\"codigo\":\"0000\"}")),
                  "código incorrecto");
    EXPECT_EQ(tele->fallos(), 9);
    EXPECT_FALSE(emparejar(tele->codigo().toUtf8()).isEmpty());
    EXPECT_EQ(tele->fallos(), 0);

    // Ten wrong: a new code, then a pause in which even it is refused,
    // uncounted.
    const QString antes = tele->codigo();
    for (int i = 0; i < 10; ++i) pedir("POST", "/v1/emparejar", "{\"codigo\":\"0000\"}");
    EXPECT_NE(tele->codigo(), antes);
    EXPECT_EQ(tele->fallos(), 0);
    EXPECT_EQ(error(pedir("POST", "/v1/emparejar", "{\"codigo\":" + tele->codigo().toUtf8() + "}")),
              "código incorrecto");
    EXPECT_EQ(tele->fallos(), 0);
    ASSERT_TRUE(
        ClienteCrudo::girar([&] { return !emparejar(tele->codigo().toUtf8()).isEmpty(); }, 20000));
    EXPECT_EQ(tele->teles().size(), 4u);
}

TEST_F(Tele, AutorizacionListaYOlvido) {
    const QByteArray a = emparejar(tele->codigo().toUtf8(), "\"A\"");
    const QByteArray b = emparejar(tele->codigo().toUtf8(), "\"B\"");
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    const std::string vacia = "{\"nombre\":\"salon\",\"canciones\":[]}";
    EXPECT_EQ(pedir("GET", "/v1/canciones", {}, a).cuerpo.toStdString(), vacia);
    EXPECT_EQ(pedir("GET", "/v1/canciones", {}, " " + a + " ").estado, 200);
    EXPECT_EQ(error(pedir("GET", "/v1/canciones/", {}, a)), "no encontrado");
    EXPECT_EQ(error(pedir("GET", "/v1/canciones/x.zip", {}, a)), "no encontrado");
    EXPECT_EQ(error(pedir("GET", "/v1/canciones/nada.velisto", {}, a)), "esa canción ya no está");
    EXPECT_EQ(error(pedir("GET", "/v1/emparejar", {}, a)), "no encontrado");

    // Forgetting one TV refuses it at once; the other stays.
    const auto teles = tele->teles();
    tele->olvidar(teles[0]);
    EXPECT_EQ(pedir("GET", "/v1/canciones", {}, a).estado, 401);
    EXPECT_EQ(pedir("GET", "/v1/canciones", {}, b).estado, 200);

    // An unreadable file reads as no TV at all.
    escribirAtomicamente(datos + "/teles.json", "{\"teles\":[");
    EXPECT_TRUE(tele->teles().empty());
    EXPECT_EQ(pedir("GET", "/v1/canciones", {}, b).estado, 401);
}

TEST_F(Tele, ListaYPaqueteLeidosPorZipfileEImportados) {
    // The demo song through the import, and one folder written by hand.
    const Cancion demo = biblioteca->importar(QString::fromStdString(paqueteDemo()));
    cancionHecha(biblioteca->carpetaCanciones() + "/hecha");
    const QByteArray ficha = emparejar(tele->codigo().toUtf8());
    const auto lista = pedir("GET", "/v1/canciones", {}, ficha);
    ASSERT_EQ(lista.estado, 200);
    const Json j = Json::parse(lista.cuerpo.toStdString());
    ASSERT_EQ(j["canciones"].size(), 2u);
    const Json& hecha = j["canciones"][0]["id"] == "hecha" ? j["canciones"][0] : j["canciones"][1];
    EXPECT_TRUE(lista.cuerpo.contains(R"("titulo":"Hecha a mano","duracion_s":215.0,"version":")"));
    EXPECT_FALSE(hecha.contains("artista"));
    EXPECT_EQ(hecha["version"],
              QCryptographicHash::hash(
                  leerArchivo(biblioteca->carpetaCanciones() + "/hecha/manifest.json"),
                  QCryptographicHash::Sha256)
                  .toHex()
                  .toStdString());

    const auto paquete = pedir("GET", "/v1/canciones/hecha.velisto", {}, ficha);
    ASSERT_EQ(paquete.estado, 200);
    EXPECT_EQ(paquete.cabecera("content-type"), "application/zip");
    EXPECT_EQ(paquete.cabecera("content-length"), QByteArray::number(paquete.cuerpo.size()));
    EXPECT_TRUE(tele->enviando().empty());
    const QString zip = datos + "/hecha.velisto";
    escribirAtomicamente(zip, paquete.cuerpo);
    const std::string entradas = salidaDe(
        "/usr/bin/python3 -c 'import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
        "print(\" \".join(\"%s:%d\" % (i.filename, i.compress_type) for i in z.infolist())); "
        "assert z.testzip() is None' " +
        zip.toStdString());
    EXPECT_EQ(entradas,
              "manifest.json:8 voz.opus:0 instrumental.opus:0 letra.json:8 otra/nota.txt:8\n");

    // The demo package goes back into another library byte for byte.
    const auto demoZip =
        pedir("GET", "/v1/canciones/" + demo.id().toUtf8() + ".velisto", {}, ficha);
    ASSERT_EQ(demoZip.estado, 200);
    escribirAtomicamente(datos + "/demo.velisto", demoZip.cuerpo);
    Biblioteca otra(QString::fromStdString(carpetaTemporal("tele_otra")));
    const Cancion copia = otra.importar(datos + "/demo.velisto");
    for (const QString& f : QDir(demo.carpeta()).entryList(QDir::Files))
        EXPECT_EQ(leerArchivo(copia.ruta(f)), leerArchivo(demo.ruta(f))) << f.toStdString();
}

// Downloads find their folder from the last listing: a song added, removed,
// replaced or made unlistable since then must be found or refused as the
// library stands now, and the id is never taken for a folder name.
TEST_F(Tele, DescargaSigueALaBibliotecaTrasLaLista) {
    const QString canciones = biblioteca->carpetaCanciones();
    cancionSimple(canciones + "/primera", "primera");
    const QByteArray ficha = emparejar(tele->codigo().toUtf8());
    ASSERT_EQ(pedir("GET", "/v1/canciones", {}, ficha).estado, 200);
    auto descarga = [&](const QByteArray& id) {
        return pedir("GET", "/v1/canciones/" + id + ".velisto", {}, ficha);
    };
    auto lleva = [&](const QByteArray& id, const QByteArray& voz) {
        const auto r = descarga(id);
        return r.estado == 200 && r.cuerpo.contains("voz de " + voz);
    };
    EXPECT_TRUE(lleva("primera", "primera"));

    // Added after the listing, in a folder not named after its id.
    cancionSimple(canciones + "/carpeta_nueva", "nueva");
    EXPECT_TRUE(lleva("nueva", "nueva"));

    // Removed after the listing.
    biblioteca->borrar(Cancion::abrir(canciones + "/primera"));
    EXPECT_EQ(error(descarga("primera")), "esa canción ya no está");

    // Its folder now holds another song; then one the library leaves out.
    cancionSimple(canciones + "/carpeta_nueva", "cambiada");
    EXPECT_EQ(error(descarga("nueva")), "esa canción ya no está");
    EXPECT_TRUE(lleva("cambiada", "cambiada"));
    cancionSimple(canciones + "/carpeta_nueva", "cambiada", "5");
    EXPECT_EQ(error(descarga("cambiada")), "esa canción ya no está");

    // Folder names and paths given as ids find nothing.
    cancionSimple(canciones + "/carpeta_nueva", "cambiada");
    for (const QByteArray& id :
         {QByteArray("carpeta_nueva"), QByteArray("%2E%2E%2Fcanciones%2Fcarpeta_nueva"),
          QByteArray("%2E%2E")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(error(descarga(id)), "esa canción ya no está");
    }
    EXPECT_TRUE(lleva("cambiada", "cambiada"));
    EXPECT_TRUE(tele->enviando().empty());
}

// The song list read every song's manifest for each request (84 ms for 2000
// songs on the event loop). With the library's count of changes it is kept
// while the count stands: a song copied in by hand stays out of it (and is
// not sent) until the count moves; a rename, a re-import, a lyrics save and
// a delete each show at the next request.
TEST_F(Tele, ListaGuardadaSigueALaBiblioteca) {
    tele.reset();
    opciones.versionCanciones = &Biblioteca::version;
    abrir();
    const QByteArray ficha = emparejar(tele->codigo().toUtf8());
    auto lista = [&] {
        const auto r = pedir("GET", "/v1/canciones", {}, ficha);
        EXPECT_EQ(r.estado, 200);
        std::map<std::string, std::pair<std::string, std::string>> canciones;
        const Json j = Json::parse(r.cuerpo.toStdString());
        for (const Json& c : j["canciones"]) canciones[c["id"]] = {c["titulo"], c["version"]};
        return canciones;
    };
    EXPECT_TRUE(lista().empty());
    cancionSimple(biblioteca->carpetaCanciones() + "/amano", "amano");
    EXPECT_TRUE(lista().empty());
    EXPECT_EQ(error(pedir("GET", "/v1/canciones/amano.velisto", {}, ficha)),
              "esa canción ya no está");

    const Cancion demo = biblioteca->importar(QString::fromStdString(paqueteDemo()));
    const std::string id = demo.id().toStdString();
    auto antes = lista();
    ASSERT_EQ(antes.size(), 2u);
    EXPECT_EQ(antes[id].first, demo.titulo().toStdString());
    EXPECT_EQ(pedir("GET", "/v1/canciones/amano.velisto", {}, ficha).estado, 200);

    Cancion::abrir(demo.carpeta()).renombrar(QStringLiteral("Renombrada"));
    auto despues = lista();
    EXPECT_EQ(despues[id].first, "Renombrada");
    EXPECT_NE(despues[id].second, antes[id].second);
    biblioteca->importar(QString::fromStdString(paqueteDemo()));
    EXPECT_EQ(lista()[id], antes[id]);
    Cancion reimportada = Cancion::abrir(demo.carpeta());
    Letra letra = reimportada.letra();
    letra.editado = true;
    reimportada.guardarLetra(letra);
    EXPECT_NE(lista()[id].second, antes[id].second);
    biblioteca->borrar(reimportada);
    EXPECT_EQ(lista().count(id), 0u);
    EXPECT_EQ(lista().size(), 1u);
    EXPECT_EQ(error(pedir("GET", "/v1/canciones/" + demo.id().toUtf8() + ".velisto", {}, ficha)),
              "esa canción ya no está");
}

TEST(TeleAbrir, PuertosOcupadosYCerrar) {
    app();
    QTcpServer ocupado;
    ASSERT_TRUE(ocupado.listen(QHostAddress::AnyIPv4, 0));
    OpcionesTele o;
    o.puertos = {ocupado.serverPort()};
    o.puertoDescubrimiento = 0;
    const QString datos = QString::fromStdString(carpetaTemporal("tele_abrir"));
    ServidorTele lleno([] { return std::vector<Cancion>{}; }, datos, o);
    EXPECT_THROW(lleno.abrir(), ErrorTele);
    EXPECT_FALSE(lleno.puerto());
    EXPECT_FALSE(lleno.descubrimiento());

    o.puertos = {ocupado.serverPort(), 0};
    ServidorTele bueno([] { return std::vector<Cancion>{}; }, datos, o);
    int avisos = 0;
    QObject::connect(&bueno, &ServidorTele::cambiado, [&] { ++avisos; });
    bueno.abrir();
    ASSERT_TRUE(bueno.puerto());
    EXPECT_NE(*bueno.puerto(), ocupado.serverPort());
    const QString codigo = bueno.codigo();
    bueno.cerrar();
    EXPECT_FALSE(bueno.puerto());
    bueno.cerrar();
    EXPECT_EQ(avisos, 2);
    bueno.abrir();
    EXPECT_EQ(bueno.codigo(), codigo);  // survives a close and reopen
}

}  // namespace
