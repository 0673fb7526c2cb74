// The processing program's manifest and installation against the scripted
// loopback server, with parts tarred at test time and unpacked by bsdtar.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <filesystem>

#include "comun/errores.h"
#include "l10n/idioma.h"
#include "preparar/componentes.h"
#include "preparar/error_descarga.h"
#include "soporte/app_qt.h"
#include "soporte/archivos_qt.h"
#include "soporte/futuro_prueba.h"
#include "soporte/servidor_falso.h"

using namespace std::chrono_literals;
using velisto::prueba::appQt;
using velisto::prueba::carpetaTemporalQt;
using velisto::prueba::escribirBytes;
using velisto::prueba::leerBytes;
using velisto::prueba::mensajeDeFallo;
using velisto::prueba::ServidorFalso;
using velisto::prueba::sha256Hex;
using velisto::prueba::terminar;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// 2^30 bytes. gb() divides by this unit although it prints "GB", so 2.7 of them read "2.7 GB".
constexpr qint64 kGiB = 1073741824;

// A tar part made by tests/soporte/hacer_tar.py from (name, content) entries.
QString hacerTar(const QString& carpeta, const QString& nombre, const Json& entradas) {
    // The entries reach the script as a JSON file beside the tar: parte0.tar gets parte0.tar.json.
    const QString lista = QDir(carpeta).filePath(nombre + ".json");
    escribirBytes(lista, QByteArray::fromStdString(entradas.dump()));
    const QString tar = QDir(carpeta).filePath(nombre);
    // VELISTO_FUENTES is a string literal joined to its neighbours at compile time. The single
    // quotes keep a path with spaces as one shell argument.
    const std::string orden = "python3 " VELISTO_FUENTES "/tests/soporte/hacer_tar.py '" +
                              tar.toStdString() + "' '" + lista.toStdString() + "'";
    // An ASSERT would not compile here, because it returns without a value and this function must
    // return one.
    EXPECT_EQ(velisto::prueba::ejecutar(orden), 0);
    return tar;
}

Json archivo(const std::string& nombre, const std::string& contenido = "x") {
    return {{"nombre", nombre}, {"contenido", contenido}};
}

// Serves parts and a manifest listing them; builds the components.
struct Instalacion : ::testing::Test {
    void SetUp() override {
        appQt();
        // Cases compare failures with the texts of l10n::tr(), so the language is fixed before any
        // message is built.
        l10n::ponerIdioma(QStringLiteral("es"));
        obra = carpetaTemporalQt("obra");
        local = carpetaTemporalQt("local");
    }
    // The variable belongs to the whole process. gtest runs this even after a fatal assertion, so
    // no later case inherits the address of a stopped server.
    void TearDown() override { qunsetenv("VELISTO_URL_PROCESADO"); }

    // `partes`: per part, its tar entries. Starts the server and the
    // components; `manifiestoExtra` overrides manifest members.
    void servir(const std::vector<Json>& partes, const std::string& version = "2.0",
                Json manifiestoExtra = Json::object()) {
        // Two views of the same parts: `rutas` tells the server what to answer for each path,
        // `lista` is what the manifest announces.
        Json rutas = Json::object();
        Json lista = Json::array();
        for (size_t i = 0; i < partes.size(); ++i) {
            const QString nombre = QStringLiteral("parte%1.tar").arg(i);
            const QString tar = hacerTar(obra, nombre, partes[i]);
            // Hash and size are taken from the very file the server will send, so an unmodified
            // manifest matches its downloads.
            const QByteArray bytes = leerBytes(tar);
            rutas["/p/" + nombre.toStdString()] = {{"archivo", tar.toStdString()}};
            lista.push_back({{"nombre", nombre.toStdString()},
                             {"url", nombre.toStdString()},  // relative to the manifest
                             {"sha256", sha256Hex(bytes).toStdString()},
                             {"bytes", bytes.size()}});
        }
        manifiesto = {{"formato", "velisto-procesado"},
                      {"version", version},
                      {"bytes_instalado", 1000},
                      {"partes", lista}};
        // update() replaces top-level members whole. A `partes` given here drops the real list,
        // while the routes of the real tars stay; a.tar and b.tar in the space cases therefore
        // have no route at all.
        manifiesto.update(manifiestoExtra);
        rutas["/p/procesado.json"] = {{"json", manifiesto}};
        // A case may call servir() again: server and components are both replaced, and the address
        // below is set before the new components exist.
        servidor = std::make_unique<ServidorFalso>(Json{{"rutas", rutas}});
        ASSERT_TRUE(servidor->enMarcha());
        qputenv("VELISTO_URL_PROCESADO", servidor->url("/p/procesado.json").toUtf8());
        componentes = std::make_unique<Componentes>(local);
        // No answer about free space, so the result does not depend on the machine's disk. Cases
        // that test the space rule set their own function after servir().
        componentes->espacio = [](const QString&) { return std::optional<qint64>(); };
    }

    // Waits for the installation to end and returns its failure text, empty on success. The wait
    // also keeps `this` valid for the progress callback. Reports pile up in `avances` over
    // repeated calls.
    QString instalar() {
        auto f =
            componentes->instalar([this](const AvanceInstalacion& a) { avances.push_back(a); });
        EXPECT_TRUE(terminar(f));
        return mensajeDeFallo(f);
    }

    QString en(const QString& r) const { return QDir(local).filePath(r); }

    // `obra` holds the tars and their listings; `local` is the folder the components download to
    // and install under.
    QString obra, local;
    Json manifiesto;
    std::unique_ptr<ServidorFalso> servidor;
    std::unique_ptr<Componentes> componentes;
    std::vector<AvanceInstalacion> avances;
};

// The runtime and the converter: what an installable program holds.
Json programa(const std::string& extra = "uno") {
    return Json::array({archivo(Componentes::kPython, "#!/bin/sh"), archivo("ffmpeg/ffmpeg"),
                        archivo("servicio/" + extra + ".py", extra)});
}

}  // namespace

TEST_F(Instalacion, TresPartesSeInstalanEnOrdenConSusAvances) {
    // No new part carries this file, so its absence at the end shows that the folder was replaced
    // and not merged into.
    escribirBytes(en("procesado/python/viejo"), "antes");
    escribirBytes(en("procesado/version.txt"), "1.0");
    // Just the first part has the runtime; the other two add to the same folder, so the parts
    // count as one program together.
    servir({programa(), Json::array({archivo("servicio/dos.py", "2")}),
            Json::array({archivo("servicio/tres.py", "3")})});
    std::vector<std::string> alParar;
    // The installation waits for the future returned here before it swaps the folders; a ready one
    // lets it go on at once.
    componentes->alParar = [&] {
        // Before the swap: the new program is complete, the old one in use.
        alParar.push_back(leerBytes(en("procesado.nuevo/version.txt")).toStdString());
        alParar.push_back(leerBytes(en("procesado/version.txt")).toStdString());
        return QtFuture::makeReadyFuture();
    };
    EXPECT_EQ(instalar(), "");
    EXPECT_EQ(alParar, (std::vector<std::string>{"2.0", "1.0"}));
    EXPECT_EQ(componentes->versionInstalada(), QStringLiteral("2.0"));
    EXPECT_TRUE(componentes->carpetaProcesado());
    EXPECT_EQ(leerBytes(en("procesado/servicio/tres.py")), "3");
    EXPECT_FALSE(QFileInfo::exists(en("procesado/python/viejo")));
    // A successful installation leaves neither its downloads nor either of the folders used for
    // the swap.
    for (const char* ida : {"descargas", "procesado.nuevo", "procesado.viejo"})
        EXPECT_FALSE(QFileInfo::exists(en(ida))) << ida;
    EXPECT_FALSE(componentes->instalando());

    // Downloads rising to the total, then one report per part unpacked.
    qint64 total = 0;
    for (const auto& p : manifiesto["partes"]) total += p["bytes"].get<qint64>();
    std::vector<std::pair<qint64, qint64>> desempaque;
    // The highest download count so far. Reports may repeat a value but not fall, and the last
    // must reach the sum of all parts.
    qint64 anterior = 0;
    for (const auto& a : avances) {
        if (a.tipo == AvanceInstalacion::Tipo::descarga) {
            EXPECT_TRUE(desempaque.empty()) << "a download report after unpacking began";
            EXPECT_GE(a.hecho, anterior);
            EXPECT_EQ(a.total, total);
            EXPECT_EQ(a.texto, l10n::tr().descargandoProgramaProcesado());
            anterior = a.hecho;
        } else {
            desempaque.emplace_back(a.hecho, a.total);
            // `hecho` counts the parts already unpacked while the text counts from one: the report
            // {0, 3} reads as part 1 of 3.
            EXPECT_EQ(a.texto, l10n::tr().instalando(a.hecho + 1, a.total));
        }
    }
    EXPECT_EQ(anterior, total);
    EXPECT_EQ(desempaque, (std::vector<std::pair<qint64, qint64>>{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_EQ(servidor->peticiones("/p/parte1.tar").size(), 1u) << "relative part address";
}

TEST_F(Instalacion, DosLlamadasUnaTareaYElUltimoOyeElAvance) {
    servir({programa()});
    int primero = 0, segundo = 0;
    auto a = componentes->instalar([&](const AvanceInstalacion&) { ++primero; });
    // This call comes before the event loop has turned, so it joins the running task and its
    // listener takes the first one's place before any report.
    auto b = componentes->instalar([&](const AvanceInstalacion&) { ++segundo; });
    ASSERT_TRUE(terminar(b));
    // Waiting for the second future alone is enough, since both end with the one task; the single
    // manifest request below confirms it.
    EXPECT_TRUE(a.isFinished());
    EXPECT_EQ(mensajeDeFallo(a), "");
    EXPECT_EQ(primero, 0);
    EXPECT_GT(segundo, 0);
    EXPECT_EQ(servidor->peticiones("/p/procesado.json").size(), 1u);
}

TEST_F(Instalacion, SinPythonFallaYDejaElProgramaAnterior) {
    escribirBytes(en(QStringLiteral("procesado/") + Componentes::kPython), "viejo");
    escribirBytes(en("procesado/version.txt"), "1.0");
    // This part downloads and unpacks without trouble; what it lacks is the runtime, so the
    // failure comes from the check on the unpacked folder.
    servir({Json::array({archivo("ffmpeg/ffmpeg")})});
    EXPECT_EQ(instalar(), l10n::tr().paqueteDescargadoNoContieneProcesado());
    EXPECT_EQ(componentes->versionInstalada(), QStringLiteral("1.0"));
    EXPECT_EQ(leerBytes(en(QStringLiteral("procesado/") + Componentes::kPython)), "viejo");
    EXPECT_TRUE(QFileInfo::exists(en("descargas/parte0.tar"))) << "kept for the next try";
}

// Mended: a failed rename after the old program was moved aside left none.
TEST_F(Instalacion, UnCambioFallidoDevuelveElProgramaAnterior) {
    escribirBytes(en(QStringLiteral("procesado/") + Componentes::kPython), "viejo");
    servir({programa()});
    componentes->alParar = [&] {
        // The hook runs between unpacking and the swap. Removing the new folder here leaves the
        // rename nothing to put in place once the old program has been moved aside.
        fs::remove_all(en("procesado.nuevo").toStdString());
        return QtFuture::makeReadyFuture();
    };
    // The text depends on the failed file operation, so it is enough that there is one.
    EXPECT_NE(instalar(), "");
    EXPECT_EQ(leerBytes(en(QStringLiteral("procesado/") + Componentes::kPython)), "viejo");
}

TEST_F(Instalacion, ReglaDelEspacio) {
    // 2 GiB of parts (as announced), 1 GiB of them already downloaded,
    // 5 GiB installed, 5.5 GiB free: 6.2 GB needed.
    servir({programa()}, "2.0",
           {{"bytes_instalado", 5 * kGiB},
            {"partes",
             Json::array(
                 {{{"nombre", "a.tar"}, {"url", "a.tar"}, {"sha256", "0"}, {"bytes", kGiB}},
                  {{"nombre", "b.tar"}, {"url", "b.tar"}, {"sha256", "0"}, {"bytes", kGiB}}})}});
    // A file of the announced size in the download folder counts as fetched: 1 GiB to go plus 5
    // GiB installed makes 6 GiB, and the rule asks for about 0.2 more, hence 6.2 against 5.5 free.
    QDir().mkpath(en("descargas"));
    QFile a(en("descargas/a.tar"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    ASSERT_TRUE(a.resize(kGiB));  // sparse
    a.close();
    componentes->espacio = [](const QString&) {
        return std::optional<qint64>(5 * kGiB + kGiB / 2);
    };
    EXPECT_EQ(instalar(), l10n::tr().faltaEspacioDiscoHacenFalta("6.2 GB", "5.5 GB"));
    // The refusal comes before any part is requested, also for the one that was not on disk.
    EXPECT_TRUE(servidor->peticiones("/p/b.tar").empty());
    EXPECT_TRUE(servidor->peticiones("/p/a.tar").empty());
    // Unknown free space: the installation goes on (and fails later here).
    componentes->espacio = [](const QString&) { return std::optional<qint64>(); };
    instalar();
    // The full-size file on disk does not spare the request, as no SHA-256 can equal the announced
    // "0".
    EXPECT_FALSE(servidor->peticiones("/p/a.tar").empty());
}

// Sizes of up to 9e18 bytes each were summed without a check: two parts of
// 5e18 wrapped the need negative and passed the free-space rule. Such a
// manifest is damaged; nothing is fetched.
TEST_F(Instalacion, TamanosQueDesbordanSonUnManifiestoDanado) {
    // One such size fits in a qint64, whose limit is about 9.22e18. Two make 1e19, which would
    // wrap to about -8.4e18.
    const qint64 cinco = 5'000'000'000'000'000'000;
    servir({programa()}, "2.0",
           {{"bytes_instalado", 1},
            {"partes",
             Json::array(
                 {{{"nombre", "a.tar"}, {"url", "a.tar"}, {"sha256", "0"}, {"bytes", cinco}},
                  {{"nombre", "b.tar"}, {"url", "b.tar"}, {"sha256", "0"}, {"bytes", cinco}}})}});
    // Free space is known and small, so the space rule cannot be skipped; the expected message
    // shows that the manifest is rejected on its own account.
    componentes->espacio = [](const QString&) { return std::optional<qint64>(kGiB); };
    EXPECT_EQ(instalar(), l10n::tr().manifiestoNoEsProcesado());
    EXPECT_TRUE(servidor->peticiones("/p/a.tar").empty());
}

// Hostile parts write nothing outside the unpacking folder.
TEST_F(Instalacion, PartesHostilesNoEscribenFuera) {
    const QString fuera = carpetaTemporalQt("fuera");
    const std::string f = fuera.toStdString();
    // The bait: after each row the outer folder must hold this file and nothing else.
    escribirBytes(QDir(fuera).filePath("victima.txt"), "intacto");
    struct Fila {
        const char* nombre;
        std::vector<Json> partes;
        bool falla;  // tar refuses the part; else it lands inside
    };
    // In the first row one part creates the link x and the next writes through it, so the link is
    // already on disk when the second tar is unpacked. In the last row tar drops the leading slash
    // and the file lands inside.
    const std::vector<Fila> filas = {
        {"escribir a traves de un enlace",
         {programa(), Json::array({{{"nombre", "x"}, {"enlace", f}}}),
          Json::array({archivo("x/puesto.txt")})},
         true},
        {"punto punto", {programa(), Json::array({archivo("../../../fuera-puesto.txt")})}, true},
        {"absoluto", {programa(), Json::array({archivo(f + "/absoluto.txt")})}, false},
    };
    for (const Fila& fila : filas) {
        SCOPED_TRACE(fila.nombre);
        // Each row starts from nothing, so neither a download nor a program of the previous row
        // can affect its result.
        fs::remove_all(local.toStdString());
        servir(fila.partes);
        const QString m = instalar();
        if (fila.falla) {
            // The message ends with details of the failure that are not known here, so its first
            // 20 characters are compared.
            EXPECT_TRUE(m.startsWith(l10n::tr().noPudoDescomprimir("parte", "").left(20)))
                << m.toStdString();
            // The first part alone is a complete program, yet none is in place: the swap waits
            // until every part has been unpacked.
            EXPECT_FALSE(componentes->carpetaProcesado());
        } else {
            EXPECT_EQ(m, "");
            // `fuera` begins with a slash, so it is appended as it stands: /tmp/f becomes
            // procesado/tmp/f/absoluto.txt.
            EXPECT_TRUE(QFileInfo::exists(en("procesado" + fuera + "/absoluto.txt")));
        }
        EXPECT_EQ(QDir(fuera).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList{"victima.txt"});
        EXPECT_FALSE(QFileInfo::exists(QDir(local).filePath("../fuera-puesto.txt")));
    }
    // version.txt shipped as a link: replaced, the target untouched.
    fs::remove_all(local.toStdString());
    Json conEnlace = programa();
    // The installer writes version.txt itself after unpacking. Written through this link, the
    // version would overwrite the bait.
    conEnlace.push_back({{"nombre", "version.txt"}, {"enlace", f + "/victima.txt"}});
    servir({conEnlace});
    EXPECT_EQ(instalar(), "");
    EXPECT_EQ(leerBytes(QDir(fuera).filePath("victima.txt")), "intacto");
    EXPECT_FALSE(QFileInfo(en("procesado/version.txt")).isSymLink());
    // The version comes from the manifest, not from what the part shipped under that name.
    EXPECT_EQ(componentes->versionInstalada(), QStringLiteral("2.0"));
}

TEST(Manifiesto, Fallos) {
    appQt();
    l10n::ponerIdioma(QStringLiteral("es"));
    const Json parte = {{"nombre", "a.tar"}, {"url", "a.tar"}, {"sha256", "00"}, {"bytes", 1}};
    // Builds a manifest that is valid but for one member of its single part, so a row's failure
    // can be put down to that member.
    auto con = [&](const char* clave, Json valor) {
        Json p = parte;
        p[clave] = std::move(valor);
        return Json{{"formato", "velisto-procesado"},
                    {"version", "1"},
                    {"bytes_instalado", 1},
                    {"partes", Json::array({p})}};
    };
    const QString noEs = l10n::tr().manifiestoNoEsProcesado();
    struct Fila {
        const char* nombre;
        Json respuesta;
        QString mensaje;  // empty: a type error
    };
    // A part's name becomes a file name in the download folder, so names with separators or dots
    // that lead elsewhere are refused. A size given as text is a type error and not a message to
    // the user.
    const std::vector<Fila> filas = {
        {"500", {{"estado", 500}}, l10n::tr().noPudoConsultarDescarga(500)},
        {"otro formato", {{"json", {{"formato", "otro"}}}}, noEs},
        {"no es JSON", {{"cuerpo", "<html>"}}, noEs},
        {"../x", {{"json", con("nombre", "../x")}}, noEs},
        {"a\\b", {{"json", con("nombre", "a\\b")}}, noEs},
        {".", {{"json", con("nombre", ".")}}, noEs},
        {"file:", {{"json", con("url", "file:///etc/passwd")}}, noEs},
        {"tipo", {{"json", con("bytes", "1")}}, {}},
        {"installed and a part of 9e18",
         {{"json",
           [&] {
               // Each value fits in a qint64, but installed size and part together make 1.8e19,
               // beyond its limit. The decimal literal is stored as a JSON floating-point number;
               // 9e18 is exact in a double.
               Json m = con("bytes", 9'000'000'000'000'000'000.0);
               m["bytes_instalado"] = 9'000'000'000'000'000'000.0;
               return m;
           }()}},
         noEs},
    };
    for (const Fila& fila : filas) {
        SCOPED_TRACE(fila.nombre);
        ServidorFalso s(Json{{"rutas", {{"/d/m.json", fila.respuesta}}}});
        ASSERT_TRUE(s.enMarcha());
        qputenv("VELISTO_URL_PROCESADO", s.url("/d/m.json").toUtf8());
        // The components are a temporary destroyed at the end of this statement, so the pending
        // request must finish without them.
        auto f = Componentes(carpetaTemporalQt("m")).manifiesto();
        ASSERT_TRUE(terminar(f));
        if (fila.mensaje.isEmpty()) {
            // waitForFinished() rethrows the exception stored in the future, which lets the type
            // itself be checked.
            EXPECT_THROW(f.waitForFinished(), ErrorTipoDatos);
        } else {
            EXPECT_EQ(mensajeDeFallo(f), fila.mensaje);
        }
    }
    // A relative part address resolves against the manifest's folder.
    ServidorFalso s(Json{{"rutas", {{"/d/m.json", {{"json", con("url", "a.tar")}}}}}});
    qputenv("VELISTO_URL_PROCESADO", s.url("/d/m.json").toUtf8());
    auto f = Componentes(carpetaTemporalQt("m")).manifiesto();
    ASSERT_TRUE(terminar(f));
    EXPECT_EQ(f.result().partes.at(0).url.toString(), s.url("/d/a.tar"));

    // Nothing listens on this port, so the connection is refused and no HTTP status exists to
    // report.
    qputenv("VELISTO_URL_PROCESADO", (ServidorFalso::puertoCerrado() + "/m.json").toUtf8());
    auto sin = Componentes(carpetaTemporalQt("m")).manifiesto();
    ASSERT_TRUE(terminar(sin));
    EXPECT_EQ(mensajeDeFallo(sin), l10n::tr().sinConexionNoPudoConsultar());

    qputenv("VELISTO_URL_PROCESADO", "");
    auto vacia = Componentes(carpetaTemporalQt("m")).manifiesto();
    ASSERT_TRUE(terminar(vacia));
    EXPECT_EQ(mensajeDeFallo(vacia), l10n::tr().direccionDescargaProcesadoAunNo());
    // This is a plain TEST without the fixture's clean-up, so it must remove the variable itself.
    qunsetenv("VELISTO_URL_PROCESADO");
}

TEST(Componentes, EspacioLibreYGb) {
    const QString c = carpetaTemporalQt("espacio");
    // Three levels of this path do not exist, as on a first installation, when the target folder
    // is yet to be made.
    EXPECT_TRUE(espacioLibre(QDir(c).filePath("no/existe/aun")).has_value())
        << "asked of the nearest existing folder";
    EXPECT_EQ(gb(static_cast<qint64>(2.7 * kGiB)), "2.7 GB");
    EXPECT_EQ(gb(0), "0.0 GB");
    // German writes a decimal comma, so formatting by the default locale would give "6,2 GB".
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(gb(6 * kGiB + kGiB / 5), "6.2 GB") << "a point in every locale";
    // The default locale is shared by the process; later cases must not inherit the German one.
    QLocale::setDefault(QLocale::c());
}
