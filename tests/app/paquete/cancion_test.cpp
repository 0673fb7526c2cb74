/*
 * Checks how a song package is opened, read, verified and edited, using files written into a
 * temporary folder. Cancion::abrir checks the manifest's format and version; lyrics, melody and
 * most manifest fields are checked when their accessor is called, so a song can open and still
 * throw later. Saving lyrics also rewrites the manifest, because it holds the digest of
 * letra.json. The tests tell apart package, data-type, format and file errors, and compare saved
 * files byte for byte, so key order and number style are part of what is fixed here.
 */
#include "paquete/cancion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "comun/errores.h"
#include "l10n/idioma.h"
#include "paquete/error_paquete.h"
#include "soporte/fixtures.h"
#include "soporte/paquete_prueba.h"

namespace {

// Each test starts with an empty folder and must write manifest.json before it can open a song.
// The language is fixed because messages are compared with their Spanish text.
class CancionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        l10n::ponerIdioma(QStringLiteral("es"));
        dir = QString::fromStdString(velisto::prueba::carpetaTemporal("cancion"));
    }

    void escribir(const QString& nombre, const QByteArray& bytes) {
        QFile f(QDir(dir).filePath(nombre));
        // Truncate lets a test write the same name again and again, with no tail left over from a
        // longer earlier version.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray leer(const QString& nombre) {
        QFile f(QDir(dir).filePath(nombre));
        // A file that cannot be opened reads as empty bytes, the same as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString dir;
};

// Holds what a rewrite could spoil: a null track, keys the app does not know, and 1.0 next to 1.
// The digest "0" of letra.json matches no content, so a save has to replace it.
const QByteArray kManifest = R"({"formato": "velisto-paquete", "version_formato": 1, "id": "s1",
  "titulo": "Título", "duracion_s": 180, "pistas": {"coros": null},
  "sha256": {"letra.json": "0", "otro.bin": "1"}, "extra": {"x": 1.0, "y": [1, 2.5]}})";

}  // namespace

TEST_F(CancionTest, abrirRechazaLoQueNoEsUnPaquete) {
    // The folder is still empty here. The inner catch checks the texts and rethrows, so that
    // EXPECT_THROW can check the type as well.
    EXPECT_THROW(
        {
            try {
                Cancion::abrir(dir);
            } catch (const ErrorPaquete& e) {
                EXPECT_EQ(e.mensaje(), "Falta manifest.json");
                EXPECT_STREQ(e.what(), "Falta manifest.json");
                throw;
            }
        },
        ErrorPaquete);

    struct Caso {
        const char* manifest;
        const char* mensaje;  // of the ErrorPaquete; null: another error
    } paquetes[] = {
        {R"({"formato": "otro", "version_formato": 1})", "No es un paquete de canción"},
        {R"({"version_formato": 1})", "No es un paquete de canción"},
        {R"({"formato": 1, "version_formato": 1})", "No es un paquete de canción"},
        {R"({"formato": "velisto-paquete", "version_formato": 2})",
         "Paquete de la versión 2: actualiza la app"},
        {R"({"formato": "velisto-paquete", "version_formato": 2.5})",
         "Paquete de la versión 2.5: actualiza la app"},
        {R"({"formato": "velisto-paquete", "version_formato": "1"})",
         "Paquete de la versión 1: actualiza la app"},
    };
    for (const auto& c : paquetes) {
        escribir("manifest.json", c.manifest);
        try {
            Cancion::abrir(dir);
            ADD_FAILURE() << c.manifest;
        } catch (const ErrorPaquete& e) {
            // The version is shown as written, 2 or 2.5, and text loses its quotes. The text "1"
            // is therefore refused even though its message names the same digit as the accepted
            // number.
            EXPECT_EQ(e.mensaje(), QString::fromUtf8(c.mensaje));
        }
    }

    // Not a package error: a missing version is a data-type error, a file
    // that is not JSON a format error.
    escribir("manifest.json", R"({"formato": "velisto-paquete"})");
    EXPECT_THROW(Cancion::abrir(dir), ErrorTipoDatos);
    escribir("manifest.json", R"({"formato": "velisto-paquete", "version_formato": null})");
    // A null version is treated like a missing one.
    EXPECT_THROW(Cancion::abrir(dir), ErrorTipoDatos);
    escribir("manifest.json", R"(["velisto-paquete"])");
    // Valid JSON whose top level is a list is a matter of data type, not of format.
    EXPECT_THROW(Cancion::abrir(dir), ErrorTipoDatos);
    escribir("manifest.json", "{\"formato\": \"velisto-paquete\",");
    EXPECT_THROW(Cancion::abrir(dir), ErrorFormato);

    escribir("manifest.json", R"({"formato": "velisto-paquete", "version_formato": 1.0})");
    // The version is compared as a number, so 1.0 is as good as 1.
    EXPECT_NO_THROW(Cancion::abrir(dir));
}

TEST_F(CancionTest, losDatosSeLeenAlPedirlos) {
    // This manifest has no title, id or duration and still opens.
    escribir("manifest.json",
             R"({"formato": "velisto-paquete", "version_formato": 1, "pistas": {}})");
    const Cancion c = Cancion::abrir(dir);
    EXPECT_THROW(c.titulo(), ErrorTipoDatos);
    EXPECT_THROW(c.id(), ErrorTipoDatos);
    EXPECT_THROW(c.duracion(), ErrorTipoDatos);
    // The artist is optional: a missing key gives nullopt where the three fields above throw.
    EXPECT_EQ(c.artista(), std::nullopt);
    EXPECT_FALSE(c.tieneCoros());
    // Paths are only put together: neither voz.opus nor the takes folder exists here.
    EXPECT_EQ(c.ruta("voz.opus"), QDir(dir).filePath("voz.opus"));
    EXPECT_EQ(c.tomas(), QDir(dir).filePath("tomas"));

    // The rule is "present and not null". The value's type is not looked at, so false and an empty
    // object also count as backing vocals.
    struct Caso {
        const char* pistas;
        bool coros;
    } casos[] = {{R"({})", false},
                 {R"({"coros": null})", false},
                 {R"({"coros": "coros.opus"})", true},
                 {R"({"coros": false})", true},
                 {R"({"instrumental": "i.opus", "coros": {}})", true}};
    for (const auto& k : casos) {
        escribir("manifest.json",
                 QByteArray(R"({"formato": "velisto-paquete", "version_formato": 1, "pistas": )") +
                     k.pistas + "}");
        EXPECT_EQ(Cancion::abrir(dir).tieneCoros(), k.coros) << k.pistas;
    }
    escribir("manifest.json", kManifest);
    const Cancion d = Cancion::abrir(dir);
    EXPECT_EQ(d.id(), "s1");
    EXPECT_EQ(d.titulo(), "Título");
    // The manifest holds the integer 180, which is read as a floating-point number.
    EXPECT_EQ(d.duracion(), 180.0);
    escribir("manifest.json",
             R"({"formato": "velisto-paquete", "version_formato": 1, "artista": 3, "pistas": 1})");
    // Optional does not mean lenient: an artist that is present but is not text throws, and so
    // does a "pistas" that is not an object.
    EXPECT_THROW(Cancion::abrir(dir).artista(), ErrorTipoDatos);
    EXPECT_THROW(Cancion::abrir(dir).tieneCoros(), ErrorTipoDatos);
}

TEST_F(CancionTest, guardarLetraConservaClavesYRenuevaLaHuella) {
    escribir("manifest.json", kManifest);
    // Extra keys are planted at three levels: "fuente" at the top, "color" in the line and "tono"
    // in a word. Both "editada" and "editado" are the text "true", and the first word has no
    // "notas".
    escribir("letra.json", R"({"version": 3, "idioma": "es", "lineas": [
        {"inicio": 1, "fin": 2.5, "texto": "hola mundo", "editada": "true", "color": "rojo",
         "palabras": [{"inicio": 1, "fin": 1.5, "palabra": "hola", "tono": 3},
                      {"inicio": 1.5, "fin": 2.5, "palabra": "mundo", "notas": [4, 5]}]}],
        "editado": "true", "fuente": {"a": 1}})");
    Cancion c = Cancion::abrir(dir);
    Letra l = c.letra();
    EXPECT_EQ(l.idioma, "es");
    EXPECT_EQ(l.modelo, "");
    EXPECT_FALSE(l.editado) << "the text \"true\" is not the value true";
    // Fatal on a wrong size, because the following lines index into the list.
    ASSERT_EQ(l.lineas.size(), 1u);
    EXPECT_FALSE(l.lineas[0].editada);
    // A word without "notas" gets an empty list instead of an error.
    EXPECT_EQ(l.lineas[0].palabras[0].notas, std::vector<std::int64_t>{});
    EXPECT_EQ(l.lineas[0].palabras[1].notas, (std::vector<std::int64_t>{4, 5}));

    l.editado = true;
    l.lineas[0].texto = "hola, mundo";
    c.guardarLetra(l);
    // Top-level keys keep their place and unknown ones survive, while lines and words are written
    // anew from the known fields, so "color" and "tono" are gone. Times become floating point (1
    // turns into 1.0), and "modelo", absent before, is added at the end as empty text.
    const QByteArray esperado =
        R"({"version":3,"idioma":"es","lineas":[{"inicio":1.0,"fin":2.5,"texto":"hola, mundo","editada":false,)"
        R"("palabras":[{"inicio":1.0,"fin":1.5,"palabra":"hola","notas":[]},{"inicio":1.5,"fin":2.5,"palabra":"mundo","notas":[4,5]}]}],)"
        R"("editado":true,"fuente":{"a":1},"modelo":""})";
    EXPECT_EQ(leer("letra.json"), esperado);
    // The digest is computed from the expected bytes, so it must match exactly what was written to
    // letra.json. Everything else is carried over: the digest of otro.bin, the key order, and 1.0
    // still distinct from 1.
    EXPECT_EQ(leer("manifest.json"),
              QByteArray(R"({
  "formato": "velisto-paquete",
  "version_formato": 1,
  "id": "s1",
  "titulo": "Título",
  "duracion_s": 180,
  "pistas": {
    "coros": null
  },
  "sha256": {
    "letra.json": ")") +
                  QByteArray::fromStdString(velisto::prueba::sha256(esperado.toStdString())) +
                  R"(",
    "otro.bin": "1"
  },
  "extra": {
    "x": 1.0,
    "y": [
      1,
      2.5
    ]
  }
})");
    // Read back from disk through a new object, so the change does not merely live in the one that
    // saved it.
    EXPECT_TRUE(Cancion::abrir(dir).letra().editado);
}

TEST_F(CancionTest, letraYMelodiaEstrictas) {
    escribir("manifest.json", kManifest);
    // The cases cover missing keys and wrong types at the level of the file, the line and the
    // word. Note indices must be integers: 1.0 is refused here, although the manifest version
    // accepts it.
    const char* letrasMalas[] = {
        R"({"lineas": []})",
        R"({"idioma": 1, "lineas": []})",
        R"({"idioma": "es", "lineas": {}})",
        R"({"idioma": "es", "modelo": 2, "lineas": []})",
        R"({"idioma": "es", "lineas": [1]})",
        R"({"idioma": "es", "lineas": [{"inicio": 0, "fin": 1, "texto": "a"}]})",
        R"({"idioma": "es", "lineas": [{"inicio": "0", "fin": 1, "texto": "a", "palabras": []}]})",
        R"({"idioma": "es", "lineas": [{"inicio": 0, "fin": 1, "texto": "a", "palabras": [{"inicio": 0, "fin": 1}]}]})",
        R"({"idioma": "es", "lineas": [{"inicio": 0, "fin": 1, "texto": "a", "palabras": [{"inicio": 0, "fin": 1, "palabra": "a", "notas": [1.0]}]}]})",
        "[]",
    };
    for (const char* m : letrasMalas) {
        escribir("letra.json", m);
        EXPECT_THROW(Cancion::abrir(dir).letra(), ErrorTipoDatos) << m;
    }
    escribir("letra.json", "{\"idioma\": \"es\", \"lineas\": [],");
    // A broken text is a format error and, below, a missing file is a file error; neither is
    // mistaken for a data-type error.
    EXPECT_THROW(Cancion::abrir(dir).letra(), ErrorFormato);
    QFile::remove(QDir(dir).filePath("letra.json"));
    EXPECT_THROW(Cancion::abrir(dir).letra(), ErrorArchivo);

    // A fragment without its outer braces, shared by the good melody and several bad ones, so that
    // those fail for what follows it.
    const QByteArray curva =
        R"("curva": {"inicio": 0, "paso": 0.01, "cents": [6000, 0]}, "afinacion_cents": -3)";
    escribir("melodia.json", "{" + curva + R"(, "notas": [
        {"inicio": 1, "fin": 1.5, "midi": 60.5, "dorada": true, "confianza": 1},
        {"inicio": 2, "fin": 2.5, "midi": 62, "dorada": "true", "confianza": 0.5}],
        "frases": [{"inicio": 1, "fin": 2.5, "linea": 0}, {"inicio": 3, "fin": 4}, {"inicio": 4, "fin": 5, "linea": null}]})");
    const Melodia m = Cancion::abrir(dir).melodia();
    ASSERT_EQ(m.notas.size(), 2u);
    EXPECT_EQ(m.notas[0].midi, 60.5);
    EXPECT_TRUE(m.notas[0].dorada);
    // As in the lyrics, the text "true" does not count as true, and it does not throw either.
    EXPECT_FALSE(m.notas[1].dorada);
    EXPECT_EQ(m.notas[1].confianza, 0.5);
    ASSERT_EQ(m.frases.size(), 3u);
    EXPECT_EQ(m.frases[1].inicio, 3.0);
    EXPECT_EQ(m.lineaFrase,
              (std::vector<std::optional<std::int64_t>>{0, std::nullopt, std::nullopt}));

    // Among the faults are a missing curve, tuning, step or phrase list, a fractional cent value,
    // a note without "dorada", a phrase without its end and a line index written as 3.0.
    const QByteArray melodiasMalas[] = {
        R"({"afinacion_cents": 0, "notas": [], "frases": []})",
        R"({"curva": [], "afinacion_cents": 0, "notas": [], "frases": []})",
        R"({"curva": {"inicio": 0, "paso": 0.01, "cents": []}, "notas": [], "frases": []})",
        R"({"curva": {"inicio": 0, "paso": 0.01, "cents": [1.5]}, "afinacion_cents": 0, "notas": [], "frases": []})",
        R"({"curva": {"inicio": 0, "cents": []}, "afinacion_cents": 0, "notas": [], "frases": []})",
        "{" + curva + R"(, "notas": [{"inicio": 1, "fin": 2, "midi": 60}], "frases": []})",
        "{" + curva + R"(, "notas": [], "frases": [{"inicio": 1, "fin": 2, "linea": 3.0}]})",
        "{" + curva + R"(, "notas": [], "frases": [{"inicio": 1}]})",
        "{" + curva + R"(, "notas": []})",
    };
    for (const QByteArray& mm : melodiasMalas) {
        escribir("melodia.json", mm);
        EXPECT_THROW(Cancion::abrir(dir).melodia(), ErrorTipoDatos) << mm.toStdString();
    }
}

// A damaged letra.json opened the lyrics editor with the JSON library's
// "[json.exception.parse_error.101] ..." and the full path: a song file that
// cannot be read carries the catalogue's damaged-song text naming the file,
// keeps its kind of error, and its technical detail goes to the log.
TEST_F(CancionTest, UnArchivoIlegibleEsUnaCancionDanada) {
    escribir("manifest.json", kManifest);
    // Static because a Qt message handler is a plain function pointer: the lambda below cannot
    // capture, but it can reach a static. It outlives one run of the test, hence the clearing.
    static QStringList registro;
    registro.clear();
    const QtMessageHandler previo = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { registro << m; });
    struct Caso {
        const char* archivo;
        QByteArray bytes;  // empty: the file is missing
        const char* tipo;
        const char* detalle;  // in the log
    };
    const Caso casos[] = {
        {"letra.json", "{\"idioma\": \"es\",\n \"lineas\": [", "formato", "parse_error"},
        {"letra.json", R"({"idioma": 3, "lineas": []})", "tipo", "letra.json.idioma"},
        {"letra.json", "", "archivo", "letra.json"},
        {"melodia.json", "{\"curva\": [1,", "formato", "melodia.json"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.archivo) + " " + c.tipo);
        // The previous case may have left this file behind, and a case with empty bytes needs it
        // to be absent.
        QFile::remove(QDir(dir).filePath(c.archivo));
        if (!c.bytes.isEmpty()) escribir(c.archivo, c.bytes);
        // Cleared again after the set-up, so the log holds what opening and reading this song
        // produced.
        registro.clear();
        const Cancion cancion = Cancion::abrir(dir);
        try {
            if (QByteArray(c.archivo) == "letra.json")
                (void)cancion.letra();
            else
                (void)cancion.melodia();
            ADD_FAILURE() << "read";
        } catch (const ErrorVelisto& e) {
            EXPECT_EQ(e.mensaje(), "Canción dañada: " + QString::fromLatin1(c.archivo));
            // The catch takes the common base class so that the message is checked alike in each
            // case; the casts then recover which kind of error it was.
            const std::string tipo = dynamic_cast<const ErrorFormato*>(&e)     ? "formato"
                                     : dynamic_cast<const ErrorTipoDatos*>(&e) ? "tipo"
                                     : dynamic_cast<const ErrorArchivo*>(&e)   ? "archivo"
                                                                               : "?";
            EXPECT_EQ(tipo, c.tipo);
            // A file error carries the full path in its own field, while the message names just
            // the file.
            if (auto* a = dynamic_cast<const ErrorArchivo*>(&e))
                EXPECT_EQ(a->ruta(), QDir(dir).filePath(c.archivo));
        }
        // The detail left out of the message must be in the log, such as "letra.json.idioma",
        // which points to the field at fault.
        EXPECT_TRUE(registro.join('\n').contains(QLatin1String(c.detalle)))
            << registro.join('\n').toStdString();
    }
    // The handler is global to the process, so the previous one is put back for the tests that
    // follow.
    qInstallMessageHandler(previo);
}

TEST_F(CancionTest, comprobarInformaEnOrdenDelManifest) {
    const std::string bueno = "datos";
    escribir("bueno.bin", QByteArray::fromStdString(bueno));
    escribir("distinto.bin", "otros datos");
    // A file outside the folder whose digest matches: it must never be read.
    const QString fuera = QDir(dir).filePath("../fuera-" + QFileInfo(dir).fileName() + ".bin");
    {
        QFile f(fuera);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(bueno));
    }
    const std::string h = velisto::prueba::sha256(bueno);
    // The same digest in capitals, listed below for a file whose content is right, shows that
    // digests are compared with case.
    std::string hMayus = h;
    for (char& ch : hMayus) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Nine entries, of which two pass: bueno.bin and "./sub/../bueno.bin". The folder sub does not
    // exist, so the second passes because the path is simplified before the file is opened.
    const std::string m = R"({"formato": "velisto-paquete", "version_formato": 1, "sha256": {)"
                          R"("bueno.bin": ")" +
                          h + R"(", "falta.bin": ")" + h +
                          R"(", )"
                          R"("distinto.bin": ")" +
                          h + R"(", "./sub/../bueno.bin": ")" + h +
                          R"(", )"
                          R"("mayusculas.bin": ")" +
                          hMayus + R"(", "../)" + QFileInfo(fuera).fileName().toStdString() +
                          R"(": ")" + h +
                          R"(", )"
                          R"("/etc/hostname": ")" +
                          h + R"(", "C:\\x": ")" + h +
                          R"(", )"
                          R"("numero.bin": 5}})";
    escribir("manifest.json", QByteArray::fromStdString(m));
    escribir("mayusculas.bin", QByteArray::fromStdString(bueno));
    // The content is right, but its listed digest is the number 5: that entry is reported as bad
    // instead of ending the check with an error.
    escribir("numero.bin", QByteArray::fromStdString(bueno));
    // The result follows the manifest's order and gives names as listed there. The parent path is
    // reported although its content matches, as are the absolute path and the one with a drive
    // letter.
    EXPECT_EQ(
        Cancion::abrir(dir).comprobar(),
        (QStringList{"falta.bin", "distinto.bin", "mayusculas.bin",
                     "../" + QFileInfo(fuera).fileName(), "/etc/hostname", "C:\\x", "numero.bin"}));

    escribir("manifest.json",
             R"({"formato": "velisto-paquete", "version_formato": 1, "sha256": []})");
    // A digest table that is not an object throws, while an empty one, below, has nothing to
    // report.
    EXPECT_THROW(Cancion::abrir(dir).comprobar(), ErrorTipoDatos);
    escribir("manifest.json",
             R"({"formato": "velisto-paquete", "version_formato": 1, "sha256": {}})");
    EXPECT_TRUE(Cancion::abrir(dir).comprobar().isEmpty());
}

TEST_F(CancionTest, renombrarYEditarDatos) {
    escribir(
        "manifest.json",
        R"({"formato":"velisto-paquete","version_formato":1,"titulo":"Viejo","artista":"Ella","n":2.0})");
    Cancion c = Cancion::abrir(dir);
    // A blank title leaves the old one in place, without an error.
    c.renombrar("   ");
    EXPECT_EQ(leer("manifest.json"),
              "{\n  \"formato\": \"velisto-paquete\",\n  \"version_formato\": 1,\n  \"titulo\": "
              "\"Viejo\",\n"
              "  \"artista\": \"Ella\",\n  \"n\": 2.0\n}")
        << "rewritten, two-space indented, even when nothing changed";
    // Spaces around both values are trimmed before they are stored.
    c.renombrar("  Nuevo ", QStringLiteral(" Él "));
    EXPECT_EQ(Cancion::abrir(dir).titulo(), "Nuevo");
    EXPECT_EQ(Cancion::abrir(dir).artista(), "Él");
    // In renombrar a blank artist means "leave it", so "Él" stays.
    c.renombrar("Otro", QStringLiteral("  "));
    EXPECT_EQ(Cancion::abrir(dir).artista(), "Él");

    const QByteArray antes = leer("manifest.json");
    try {
        // editarDatos is stricter than renombrar: a title of blanks is refused, and the manifest
        // on disk must stay byte for byte the same.
        c.editarDatos(" \t", "Alguien");
        ADD_FAILURE();
    } catch (const ErrorArgumento& e) {
        EXPECT_EQ(e.mensaje(), "El título no puede estar vacío");
    }
    EXPECT_EQ(leer("manifest.json"), antes);
    // Here a blank artist removes the key altogether, where renombrar would have kept the old
    // value.
    c.editarDatos(" Título ", "  ");
    const Cancion d = Cancion::abrir(dir);
    EXPECT_EQ(d.titulo(), "Título");
    EXPECT_FALSE(d.manifest().contains("artista"));
    c.editarDatos("Título", " Ellos ");
    EXPECT_EQ(Cancion::abrir(dir).artista(), "Ellos");
    // "artista" comes back at the end; every other key keeps its place.
    EXPECT_EQ(
        Cancion::abrir(dir).manifest().dump(),
        R"({"formato":"velisto-paquete","version_formato":1,"titulo":"Título","n":2.0,"artista":"Ellos"})");
}
