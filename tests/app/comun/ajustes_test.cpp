/*
 * Checks how Ajustes goes to and from its JSON file: which contents are accepted, which make the
 * whole file fall back to defaults, and what a save does with the file already there. Each test
 * works in a temporary folder, writes raw bytes or saves an object, then judges the result by
 * reading it back or comparing bytes. Reading must leave the disk alone, so setting an unreadable
 * file aside is checked only after a save. The last test lowers a limit of the whole process and
 * has to restore it.
 */
#include "comun/ajustes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <functional>

#include "comun/errores.h"
#include "comun/escritura_atomica.h"
#include "soporte/archivos_qt.h"

namespace {

using velisto::prueba::carpetaTemporalQt;
using velisto::prueba::escribirBytes;
using velisto::prueba::leerBytes;

// Compares the serialized form, so a difference in any saved key shows. The ilegible mark is not
// one of those keys: an unreadable file passes here too, and tests that care check the mark
// separately.
bool sonDefectos(const Ajustes& a) {
    return a.toJson() == Ajustes{}.toJson();
}

}  // namespace

// How each stored value is read: the wrong type for a restricted key makes the
// whole file count as unreadable (all defaults); the boolean keys never fail.
TEST(Ajustes, reglasDeTipos) {
    // Many cases pair the value under test with a valid one that differs from its default. With
    // dificultad 1.0 beside retorno 0.5, sonDefectos proves the whole file was dropped; where the
    // neighbour is expected to survive, only the odd key fell back.
    struct Caso {
        const char* json;
        std::function<bool(const Ajustes&)> esperado;
    } casos[] = {
        {R"({})", [](const Ajustes& a) { return sonDefectos(a) && a.subirTemas; }},
        {R"([1, 2])", sonDefectos},
        {R"("texto")", sonDefectos},
        {R"({"dificultad": 1.0, "retorno": 0.5})", sonDefectos},
        {R"({"dificultad": 2, "retorno": 1})",
         [](const Ajustes& a) { return a.dificultad == 2 && a.retorno == 1.0; }},
        {R"({"dificultad": null, "retorno": null, "voz_original": null})",
         [](const Ajustes& a) {
             // An explicit null is accepted as unset and gives the key its own default, which for
             // dificultad is 1, not 0.
             return a.dificultad == 1 && a.retorno == 0 && a.vozOriginal == 0;
         }},
        {R"({"dificultad": "2", "voz_original": 0.3})", sonDefectos},
        {R"({"latencia_s": 0, "latencia_red_s": 0.125})",
         [](const Ajustes& a) { return a.latenciaS == 0.0 && a.latenciaRedS == 0.125; }},
        {R"({"latencia_s": "0.1", "retorno": 0.5})", sonDefectos},
        {R"({"latencia_s": true})", sonDefectos},
        {R"({"retorno": false, "dificultad": 0})", sonDefectos},
        {R"({"preparado": "true", "dificultad": 0})",
         [](const Ajustes& a) { return !a.preparado && a.dificultad == 0; }},
        {R"({"preparado": true, "salvavidas": 1, "sin_cascos": true, "servir_tele": true})",
         [](const Ajustes& a) {
             // The number 1 is not a boolean, so salvavidas stays false while the three real
             // booleans beside it are kept. The same fallback gives true for subir_temas, whose
             // default is true.
             return a.preparado && !a.salvavidas && a.sinCascos && a.servirTele;
         }},
        {R"({"subir_temas": null})", [](const Ajustes& a) { return a.subirTemas; }},
        {R"({"subir_temas": "no", "retorno": 0.25})",
         [](const Ajustes& a) { return a.subirTemas && a.retorno == 0.25; }},
        {R"({"subir_temas": 0})", [](const Ajustes& a) { return a.subirTemas; }},
        {R"({"subir_temas": false})", [](const Ajustes& a) { return !a.subirTemas; }},
        {R"({"omitida": "procesado-1.2", "idioma": "de"})",
         [](const Ajustes& a) { return a.omitida == "procesado-1.2" && a.idioma == "de"; }},
        {R"({"idioma": 5, "retorno": 0.5})", sonDefectos},
        {R"({"omitida": ["1.0"]})", sonDefectos},
        {R"({"perfil_voz": 3, "retorno": 0.5})",
         [](const Ajustes& a) { return !a.perfilVoz && a.retorno == 0.5; }},
        {R"({"perfil_voz": "x", "dificultad": 0})",
         [](const Ajustes& a) { return !a.perfilVoz && a.dificultad == 0; }},
        {R"({"perfil_voz": {"grave": 48}, "retorno": 0.5})", sonDefectos},
        {R"({"perfil_voz": {"grave": 48, "agudo": "72", "fecha": "2026-03-01T10:00:00Z"}})",
         sonDefectos},
        {R"({"perfil_voz": {"grave": 48, "agudo": 72, "fecha": "ayer"}})", sonDefectos},
        {R"({"perfil_voz": {"grave": 48, "agudo": 72.5, "fecha": "2026-03-01T10:20:30Z"}})",
         [](const Ajustes& a) {
             // The instant must stay 10:20:30 UTC although the date is handed out in local time,
             // hence the conversion before comparing and the separate check of the time spec. The
             // whole number 48 is accepted for a real field.
             return a.perfilVoz && a.perfilVoz->grave == 48 && a.perfilVoz->agudo == 72.5 &&
                    a.perfilVoz->fecha.toUTC() ==
                        QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30), Qt::UTC) &&
                    a.perfilVoz->fecha.timeSpec() == Qt::LocalTime;
         }},
        {R"({"perfil_voz": {"grave": 40, "agudo": 60, "fecha": "2026-03-01T10:20:30"}})",
         [](const Ajustes& a) {
             // Without a zone suffix the text means local time, which is also what this
             // two-argument QDateTime constructor assumes.
             return a.perfilVoz &&
                    a.perfilVoz->fecha == QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30));
         }},
        // Other writers' forms: microseconds, an offset, a blank for the "T".
        {R"({"perfil_voz": {"grave": 40, "agudo": 60, "fecha": "2026-03-01T10:20:30.123456Z"}})",
         [](const Ajustes& a) {
             // QTime holds milliseconds, so .123456 is cut to 123.
             return a.perfilVoz && a.perfilVoz->fecha.toUTC().time() == QTime(10, 20, 30, 123);
         }},
        {R"({"perfil_voz": {"grave": 40, "agudo": 60, "fecha": "2026-03-01T12:20:30+02:00"}})",
         [](const Ajustes& a) {
             // 12:20:30 at two hours ahead of UTC is 10:20:30 UTC.
             return a.perfilVoz && a.perfilVoz->fecha.toUTC() ==
                                       QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30), Qt::UTC);
         }},
        {R"({"perfil_voz": {"grave": 40, "agudo": 60, "fecha": "2026-03-01 10:20:30Z"}})",
         [](const Ajustes& a) { return a.perfilVoz.has_value(); }},
        {R"({"otra_clave": [1, 2], "dificultad": 0})",
         [](const Ajustes& a) { return a.dificultad == 0; }},
    };
    const QString dir = carpetaTemporalQt("ajustes-tipos");
    const QString ruta = dir + "/ajustes.json";
    for (const auto& c : casos) {
        escribirBytes(ruta, c.json);
        EXPECT_TRUE(c.esperado(Ajustes::leer(ruta))) << c.json;
    }
}

TEST(Ajustes, sinArchivoOIlegibleDaLosDefectosYNoEscribe) {
    const QString dir = carpetaTemporalQt("ajustes-sin");
    const QString ruta = dir + "/ajustes.json";
    Ajustes a = Ajustes::leer(ruta);
    EXPECT_TRUE(sonDefectos(a));
    EXPECT_TRUE(a.subirTemas);
    EXPECT_FALSE(QFile::exists(ruta)) << "reading must not create the file";

    // Three kinds of damage: an object cut off after a comma, bytes that cannot occur in UTF-8,
    // and well-formed JSON whose string holds a UTF-8 lead byte without its continuation.
    for (const QByteArray& roto : {QByteArray("{\"dificultad\": 2,"), QByteArray("\xff\xfe{}"),
                                   QByteArray("{\"idioma\": \"\xc3\x28\"}")}) {
        escribirBytes(ruta, roto);
        EXPECT_TRUE(sonDefectos(Ajustes::leer(ruta)));
        EXPECT_EQ(leerBytes(ruta), roto) << "an unreadable file is left as it was";
    }
}

// One mistyped value makes the file read as defaults; the first save keeps
// the user's file as ajustes.json.bad, once, instead of losing every value.
TEST(Ajustes, unArchivoIlegibleSeGuardaAparteAntesDeLaPrimeraEscritura) {
    const QString dir = carpetaTemporalQt("ajustes-bad");
    const QString ruta = dir + "/ajustes.json";
    // Only dificultad is at fault: 2.0 is written as a real where an integer is required. The
    // other four values are valid and would be lost without the copy.
    const QByteArray suyo =
        R"({"latencia_s": 0.183, "dificultad": 2.0, "retorno": 0.4, "preparado": true, "idioma": "de"})";
    escribirBytes(ruta, suyo);
    Ajustes a = Ajustes::leer(ruta);
    EXPECT_TRUE(sonDefectos(a));
    a.dificultad = 2;
    a.guardar(ruta);
    EXPECT_EQ(leerBytes(ruta + ".bad"), suyo);
    EXPECT_EQ(Ajustes::leer(ruta).dificultad, 2);
    // The path now holds a readable file, so saving the same object again must not set anything
    // aside.
    a.guardar(ruta);
    EXPECT_FALSE(QFile::exists(ruta + ".bad.2"));
    EXPECT_FALSE(Ajustes::leer(ruta).ilegible);

    // A readable file keeps no copy.
    const QString otra = dir + "/otra.json";
    // The first save finds no file and the second finds the readable one just written; neither has
    // anything to keep.
    Ajustes b = Ajustes::leer(otra);
    b.guardar(otra);
    Ajustes::leer(otra).guardar(otra);
    EXPECT_FALSE(QFile::exists(otra + ".bad"));
}

// A settings file that is a named pipe or a link to an endless device reads
// as defaults without blocking; the save moves it aside, never reading it.
TEST(Ajustes, unArchivoQueNoEsRegularNoBloquea) {
    const QString dir = carpetaTemporalQt("ajustes-fifo");
    const QString tuberia = dir + "/tuberia.json";
    // Opening a pipe for plain reading waits for a writer, and none ever comes here; reading
    // /dev/zero to its end never finishes. Either mistake would hang the test instead of failing
    // it.
    ASSERT_EQ(mkfifo(QFile::encodeName(tuberia).constData(), 0600), 0);
    const QString ceros = dir + "/ceros.json";
    std::filesystem::create_symlink("/dev/zero", ceros.toStdString());
    for (const QString& ruta : {tuberia, ceros}) {
        Ajustes a = Ajustes::leer(ruta);
        EXPECT_TRUE(sonDefectos(a));
        EXPECT_TRUE(a.ilegible);
        a.guardar(ruta);
        EXPECT_TRUE(QFileInfo(ruta).isFile());
        EXPECT_FALSE(Ajustes::leer(ruta).ilegible);
    }
    // The link itself must have been moved, not its target copied. For the pipe, stat looks at the
    // type without opening it, so this check cannot block either.
    EXPECT_TRUE(QFileInfo(ceros + ".bad").isSymLink());
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(tuberia + ".bad").constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Ajustes, guardaLasTreceClavesEnOrdenByteAByte) {
    const QString dir = carpetaTemporalQt("ajustes-formato");
    const QString ruta = dir + "/ajustes.json";
    Ajustes{}.guardar(ruta);
    // Real keys keep a decimal even at zero, while dificultad must not: reading rejects 1.0 there,
    // so a change of number format would make the program's own file unreadable. There is no
    // newline after the closing brace.
    EXPECT_EQ(leerBytes(ruta), QByteArray(R"({
  "latencia_s": null,
  "latencia_red_s": null,
  "dificultad": 1,
  "retorno": 0.0,
  "voz_original": 0.0,
  "preparado": false,
  "omitida": null,
  "perfil_voz": null,
  "salvavidas": false,
  "sin_cascos": false,
  "idioma": null,
  "servir_tele": false,
  "subir_temas": true
})"));

    Ajustes a;
    a.latenciaS = 0.1;
    // A latency of zero is a set value: it must be written as 0.0, distinct from the null of an
    // unset one.
    a.latenciaRedS = 0;
    a.dificultad = 2;
    a.retorno = 1;
    a.vozOriginal = 0.35;
    a.preparado = true;
    a.omitida = QStringLiteral("procesado-2.0");
    a.perfilVoz = PerfilVoz{48.5, 72, QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30), Qt::UTC)};
    a.idioma = QStringLiteral("pt");
    a.subirTemas = false;
    a.guardar(ruta);
    EXPECT_EQ(leerBytes(ruta), QByteArray(R"({
  "latencia_s": 0.1,
  "latencia_red_s": 0.0,
  "dificultad": 2,
  "retorno": 1.0,
  "voz_original": 0.35,
  "preparado": true,
  "omitida": "procesado-2.0",
  "perfil_voz": {
    "grave": 48.5,
    "agudo": 72.0,
    "fecha": "2026-03-01T10:20:30.000Z"
  },
  "salvavidas": false,
  "sin_cascos": false,
  "idioma": "pt",
  "servir_tele": false,
  "subir_temas": false
})"));
    const Ajustes b = Ajustes::leer(ruta);
    EXPECT_EQ(b.toJson(), a.toJson());
    // QDateTime compares instants, so the UTC date saved equals the local-time date read back.
    EXPECT_EQ(b.perfilVoz->fecha, a.perfilVoz->fecha);
}

// A write that fails halfway (here: the file-size limit, as a full disk
// would) must leave the old settings in place, not an empty or cut file.
TEST(Ajustes, unaEscrituraFallidaNoBorraLosAjustes) {
    const QString dir = carpetaTemporalQt("ajustes-fallo");
    const QString ruta = dir + "/ajustes.json";
    Ajustes a;
    // The saved 0 differs from the 2 tried later, so a new version slipping through would change
    // the bytes.
    a.dificultad = 0;
    a.guardar(ruta);
    const QByteArray antes = leerBytes(ruta);

    rlimit viejo{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &viejo), 0);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process; once ignored, the
    // write returns an error that guardar can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit corto = viejo;
    // The settings text is longer than 64 bytes, so the write cannot complete. Only the soft limit
    // is lowered; the hard one stays, which allows raising it again.
    corto.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &corto), 0);
    a.dificultad = 2;
    EXPECT_THROW(a.guardar(ruta), ErrorArchivo);
    // The limit holds for the whole process, so it goes back before anything else needs to write.
    setrlimit(RLIMIT_FSIZE, &viejo);

    EXPECT_EQ(leerBytes(ruta), antes);
    // Hidden files are listed too, since a temporary file may have a name starting with a dot.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"ajustes.json"})
        << "no temporary file is left behind";
    // A missing folder is reported with the same exception rather than created.
    EXPECT_THROW(a.guardar(dir + "/falta/ajustes.json"), ErrorArchivo);
}
