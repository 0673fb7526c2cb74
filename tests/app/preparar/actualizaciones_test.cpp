// The update checker against loopback manifests: versions, the six-step
// check, the installer folder's cleaning, the download and the installer's
// command line.
#include "preparar/actualizaciones.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "l10n/idioma.h"
#include "preparar/componentes.h"
#include "preparar/error_descarga.h"
#include "soporte/app_qt.h"
#include "soporte/archivos_qt.h"
#include "soporte/futuro_prueba.h"
#include "soporte/servidor_falso.h"

using velisto::prueba::appQt;
using velisto::prueba::carpetaTemporalQt;
using velisto::prueba::escribirBytes;
using velisto::prueba::leerBytes;
using velisto::prueba::mensajeDeFallo;
using velisto::prueba::ServidorFalso;
using velisto::prueba::terminar;
using Json = nlohmann::ordered_json;

// The sign is relative to the running version, 1.0.2, and positive means newer. Parts compare as
// numbers, so 10 beats 2 and 01 equals 1. A missing part ranks lower, a +7 suffix changes nothing,
// and 1.1-beta counts as older although its numbers are higher.
TEST(Versiones, Comparacion) {
    struct Fila {
        const char* version;
        int signo;
    };
    for (const Fila& f : std::vector<Fila>{{"1.0.2", 0},
                                           {"1.0.10", 1},
                                           {"1.0.2+7", 0},
                                           {"1.0.2.1", 1},
                                           {"1.0", -1},
                                           {"1.1-beta", -1},
                                           {"", -1},
                                           {"2", 1},
                                           {"1.0.3", 1},
                                           {"01.0.2", 0}}) {
        SCOPED_TRACE(f.version);
        const int r = compararVersiones(QString::fromUtf8(f.version));
        // Only the sign is compared; the size of the result is not part of the check.
        EXPECT_EQ((r > 0) - (r < 0), f.signo);
    }
}

namespace {

// Each test gets its own folder as the local data root. The usual order is servir, then instalado
// if a processing program should be present, then comprobar, which leaves the news in n.
struct Comprobar : ::testing::Test {
    void SetUp() override {
        appQt();
        l10n::ponerIdioma(QStringLiteral("es"));
        local = carpetaTemporalQt("act");
    }
    void TearDown() override {
        // Environment variables belong to the whole process, so an address left here would reach
        // the tests that run later.
        qunsetenv("VELISTO_URL_ACTUALIZACIONES");
        qunsetenv("VELISTO_URL_PROCESADO");
    }
    // The update manifest's answer and the processing manifest's answer (a
    // null Json: not served).
    void servir(Json app, Json procesado = nullptr) {
        Json rutas = {{"/d/app/actualizaciones.json", app}};
        if (!procesado.is_null()) rutas["/d/procesado.json"] = procesado;
        // A second call replaces the server, which brings a new address and an empty request log;
        // that is why both variables are set again below.
        servidor = std::make_unique<ServidorFalso>(Json{{"rutas", rutas}});
        ASSERT_TRUE(servidor->enMarcha());
        qputenv("VELISTO_URL_ACTUALIZACIONES",
                servidor->url("/d/app/actualizaciones.json").toUtf8());
        // Set even when that manifest is not served, so a stray request lands on the loopback
        // server, where it can be counted.
        qputenv("VELISTO_URL_PROCESADO", servidor->url("/d/procesado.json").toUtf8());
    }
    void instalado(const char* version) {
        // This file is what marks the processing program as installed; without it the check does
        // not ask for the processing manifest.
        escribirBytes(QDir(local).filePath(QStringLiteral("procesado/version.txt")), version);
    }
    // Runs one check; the message of its failure ("" on success).
    QString comprobar() {
        // Both objects are built anew for each check, so nothing held in memory by an earlier one
        // affects the result.
        componentes = std::make_unique<Componentes>(local);
        act = std::make_unique<Actualizaciones>(*componentes);
        auto f = act->comprobar();
        EXPECT_TRUE(terminar(f));
        const QString m = mensajeDeFallo(f);
        // After a failure n keeps its earlier value, so read it only once the message has been
        // found empty.
        if (m.isEmpty()) n = f.result();
        return m;
    }

    static Json app(const char* version, Json extra = Json::object()) {
        Json a = {{"version", version}, {"url", "Velisto.exe"}, {"sha256", "ab"}, {"bytes", 10.7}};
        // Fields in extra override the valid ones, which lets a test spoil a single field and
        // leave the rest correct.
        a.update(extra);
        return {{"json", {{"formato", "velisto-actualizaciones"}, {"app", a}}}};
    }
    static Json procesado(const char* version) {
        return {{"json",
                 {{"formato", "velisto-procesado"},
                  {"version", version},
                  {"bytes_instalado", 1},
                  {"partes", Json::array()}}}};
    }

    QString local;
    std::unique_ptr<ServidorFalso> servidor;
    std::unique_ptr<Componentes> componentes;
    // Declared after componentes, from which it is built, so it is destroyed first.
    std::unique_ptr<Actualizaciones> act;
    Novedades n;
};

}  // namespace

TEST_F(Comprobar, NovedadesDeLaApp) {
    servir(app("1.0.2"));
    EXPECT_EQ(comprobar(), "");
    EXPECT_FALSE(n.app) << "the running version is no news";

    servir(app("1.0.10"));
    EXPECT_EQ(comprobar(), "");
    ASSERT_TRUE(n.app);
    EXPECT_EQ(n.app->url.toString(), servidor->url("/d/app/Velisto.exe"))
        << "relative to the manifest";
    EXPECT_EQ(n.app->notas, "");
    // The manifest says 10.7; the fraction is dropped. The notes are missing from it and become
    // empty text.
    EXPECT_EQ(n.app->bytes, 10);
    EXPECT_FALSE(n.manifiesto) << "no processing program installed";
    EXPECT_TRUE(servidor->peticiones("/d/procesado.json").empty());
}

TEST_F(Comprobar, FallosDelLadoDeLaApp) {
    const auto& t = l10n::tr();
    struct Fila {
        const char* nombre;
        Json respuesta;
        QString mensaje;
    };
    // A bad status and a foreign format have their own messages. A body that is not JSON, a field
    // of the wrong type, a version with path characters and a non-web address share the general
    // one. No processing program is installed, so the app side's failure is what comes out.
    const std::vector<Fila> filas = {
        {"500", {{"estado", 500}}, t.noPudoComprobarSiHay2(500)},
        {"otro formato", {{"json", {{"formato", "x"}}}}, t.manifiestoActualizacionesNoEsValido()},
        {"no es JSON", {{"cuerpo", "hola"}}, t.noPudoComprobarSiHay()},
        {"tipo", app("1.0.3", {{"bytes", "10"}}), t.noPudoComprobarSiHay()},
        // The version becomes part of a file name.
        {"recorrido", app("2.0/../../x"), t.noPudoComprobarSiHay()},
        {"file:", app("1.0.3", {{"url", "file:///etc/passwd"}}), t.noPudoComprobarSiHay()},
    };
    for (const Fila& f : filas) {
        SCOPED_TRACE(f.nombre);
        servir(f.respuesta);
        EXPECT_EQ(comprobar(), f.mensaje);
    }
    // The limit on the whole exchange, scaled down.
    servir({{"json", {{"formato", "velisto-actualizaciones"}}}, {"retraso", 3}});
    // Built by hand because comprobar() uses the default limits. Here the three limits are 300 ms,
    // so the delayed answer arrives too late.
    componentes = std::make_unique<Componentes>(local);
    PlazosActualizaciones plazos;
    plazos.manifiesto = {std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                         std::chrono::milliseconds(300)};
    act = std::make_unique<Actualizaciones>(*componentes, plazos);
    auto f = act->comprobar();
    ASSERT_TRUE(terminar(f));
    EXPECT_EQ(mensajeDeFallo(f), t.sinConexionNoPudoComprobar());
}

TEST_F(Comprobar, ElLadoDelProcesado) {
    const auto& t = l10n::tr();
    // Stays installed until its file is removed near the end, so the checks in between include the
    // processing side.
    instalado("1.5");
    // Unreachable app side, processing news: success with processing only.
    servir({{"estado", 503}}, procesado("1.4"));
    EXPECT_EQ(comprobar(), "");
    ASSERT_TRUE(n.manifiesto) << "an older processing build is news too";
    EXPECT_EQ(n.manifiesto->version, "1.4");
    EXPECT_FALSE(n.app);
    // The same version: no news, and the app side's failure stands.
    servir({{"estado", 503}}, procesado("1.5"));
    // News from one side hides the other side's failure, but having no news does not: here the 503
    // comes back as the error.
    EXPECT_EQ(comprobar(), t.noPudoComprobarSiHay2(503));
    // The processing side's failure only when the app side neither found
    // nor failed.
    servir(app("1.0.2"), {{"estado", 500}});
    // The app side answered with the running version, which is neither news nor failure, so the
    // processing side's 500 is no longer hidden.
    EXPECT_EQ(comprobar(), t.noPudoConsultarDescarga(500));
    // An empty update address: the processing side alone, without error.
    servir(app("9.9"), procesado("1.5"));
    // This must follow servir, which sets the variable. It is set but empty, which is not the same
    // as unset.
    qputenv("VELISTO_URL_ACTUALIZACIONES", "");
    EXPECT_EQ(comprobar(), "");
    EXPECT_TRUE(servidor->peticiones("/d/app/actualizaciones.json").empty());
    // The manifest offers 9.9, which would be news if it were read, so an empty result confirms
    // that the app side was skipped.
    EXPECT_FALSE(n.app);
    // ... and nothing installed: nothing to examine.
    QFile::remove(QDir(local).filePath("procesado/version.txt"));
    EXPECT_EQ(comprobar(), t.direccionActualizacionesAunNoEsta());
}

TEST_F(Comprobar, LimpiaLaCarpetaDeInstaladores) {
    servir(app("1.0.2"));
    componentes = std::make_unique<Componentes>(local);
    // Used only to learn the folder and names; comprobar() builds another object on the same root,
    // and that one does the cleaning.
    Actualizaciones a(*componentes);
    const QDir c(a.carpetaInstalador());
    // The edition's own installer names; the pattern is case-sensitive.
    const QString nuevo = Actualizaciones::nombreInstalador("1.0.3");
    // Only the installer newer than 1.0.2 survives. The running version, an older one and the
    // unrelated text file go, and so does the lower-case 1.0.9, which is newer but does not match
    // the pattern.
    for (const QString& nombre : {nuevo, Actualizaciones::nombreInstalador("1.0.2"),
                                  Actualizaciones::nombreInstalador("0.9"), QString("notas.txt"),
                                  Actualizaciones::nombreInstalador("1.0.9").toLower()})
        escribirBytes(c.filePath(nombre), "x");
    QDir().mkpath(c.filePath("sub"));
    escribirBytes(c.filePath("sub/" + Actualizaciones::nombreInstalador("0.1")), "x");
    EXPECT_EQ(comprobar(), "");
    EXPECT_EQ(c.entryList(QDir::Files), QStringList{nuevo});
    EXPECT_TRUE(QFileInfo::exists(c.filePath("sub/" + Actualizaciones::nombreInstalador("0.1"))))
        << "not recursive";
}

TEST_F(Comprobar, DescargaElInstaladorVerificado) {
    const QByteArray instalador = "#!/bin/sh\nexit 0\n";
    const QString fuente = QDir(local).filePath("fuente.exe");
    escribirBytes(fuente, instalador);
    servidor = std::make_unique<ServidorFalso>(
        Json{{"rutas", {{"/i.exe", {{"archivo", fuente.toStdString()}}}}}});
    componentes = std::make_unique<Componentes>(local);
    Actualizaciones a(*componentes);
    // Filled in directly, without a manifest, so digest and size have to be those of the served
    // bytes for the download to be accepted.
    VersionApp v{"1.0.3", QUrl(servidor->url("/i.exe")),
                 QString::fromLatin1(
                     QCryptographicHash::hash(instalador, QCryptographicHash::Sha256).toHex()),
                 instalador.size(), ""};
    std::vector<std::pair<qint64, qint64>> avances;
    // The callback writes to a local by reference, so the future must finish before this test
    // returns; terminar waits for it.
    auto f = a.descargar(v, [&](qint64 n, qint64 t) { avances.emplace_back(n, t); });
    ASSERT_TRUE(terminar(f));
    ASSERT_EQ(mensajeDeFallo(f), "");
    // The name comes from the version and not from the address, which ends in i.exe.
    EXPECT_EQ(f.result(),
              QDir(a.carpetaInstalador()).filePath(Actualizaciones::nombreInstalador("1.0.3")));
    EXPECT_EQ(leerBytes(f.result()), instalador);
    ASSERT_FALSE(avances.empty());
    EXPECT_EQ(avances.back(), (std::pair<qint64, qint64>{instalador.size(), instalador.size()}));
}

TEST(Instalador, Argumentos) {
    const QStringList base = {"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS",
                              "/ACTUALIZAR=1"};
    struct Fila {
        const char* local;  // nullptr: unset
        const char* ejecutable;
        const char* ultimo;
    };
    // The last argument depends on whether the program lies below the user's local folder. Case
    // and slash direction do not matter, as the first row shows. Local2 shares the text prefix but
    // is another folder, the folder itself is not below itself, and with no variable set the
    // answer is all users.
    for (const Fila& f : std::vector<Fila>{
             {"C:\\Users\\ana\\AppData\\Local",
              "c:/users/ANA/appdata/local/Programs/Velisto/velisto.exe", "/CURRENTUSER"},
             {"/home/ana/.local", "/home/ana/.local/velisto/velisto", "/CURRENTUSER"},
             {"C:\\Users\\ana\\AppData\\Local", "C:\\Users\\ana\\AppData\\Local2\\x\\velisto.exe",
              "/ALLUSERS"},
             {"C:\\Users\\ana\\AppData\\Local", "C:\\Program Files\\Velisto\\velisto.exe",
              "/ALLUSERS"},
             {"C:\\Users\\ana\\AppData\\Local", "C:\\Users\\ana\\AppData\\Local", "/ALLUSERS"},
             {nullptr, "/opt/velisto/velisto", "/ALLUSERS"},
         }) {
        SCOPED_TRACE(f.ejecutable);
        if (f.local)
            qputenv("LOCALAPPDATA", f.local);
        else
            qunsetenv("LOCALAPPDATA");
        EXPECT_EQ(Actualizaciones::argumentosInstalador(QString::fromUtf8(f.ejecutable)),
                  base + QStringList{f.ultimo});
    }
    // Leaves the variable unset for the tests that follow, whatever it held before.
    qunsetenv("LOCALAPPDATA");
}
