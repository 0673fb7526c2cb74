/*
 * Runs the song library against real folders under a temporary root: start-up, listing, deletion
 * and the default location. The fixture writes small manifests, a Biblioteca is built over the
 * data folder, and the tests compare what it lists with what is left on disk. Building it has
 * effects of its own, as it creates "canciones" and empties "papelera", so whether files are laid
 * out before or after that line matters. Files outside the data folder, reached through links,
 * check that deletion does not follow them.
 */
#include "paquete/biblioteca.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <filesystem>

#include "comun/errores.h"
#include "comun/escritura_atomica.h"
#include "comun/funciones_edicion.h"
#include "l10n/idioma.h"
#include "soporte/fixtures.h"

namespace fs = std::filesystem;

namespace {

// SetUp only names the data folder without creating it; it appears when cancion() writes a song or
// a Biblioteca is built. The language is fixed because one test compares a message with its
// Spanish text.
class BibliotecaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        l10n::ponerIdioma(QStringLiteral("es"));
        raiz = velisto::prueba::carpetaTemporal("biblioteca");
        datos = raiz / "datos";
    }

    // A song folder with a manifest of this title (none: no "titulo").
    void cancion(const std::string& carpeta, const char* titulo,
                 const char* formato = "velisto-paquete") {
        fs::create_directories(datos / "canciones" / carpeta);
        // The JSON is joined as plain text without escaping, so folder, title and format must not
        // contain quotes or backslashes.
        std::string m = std::string(R"({"formato": ")") + formato +
                        R"(", "version_formato": 1, "id": ")" + carpeta + "\"";
        if (titulo) m += std::string(R"(, "titulo": ")") + titulo + "\"";
        escribir(datos / "canciones" / carpeta / "manifest.json", m + "}");
    }
    // Returns void because ASSERT_TRUE needs it; a failed open leaves this helper but does not
    // stop the calling test. The parameter hides the fixture's member of the same name.
    static void escribir(const fs::path& ruta, const std::string& datos) {
        QFile f(QString::fromStdString(ruta.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(datos.data(), static_cast<qint64>(datos.size()));
    }
    QString q(const fs::path& p) const { return QString::fromStdString(p.string()); }

    fs::path raiz;
    fs::path datos;
};

QStringList titulos(const std::vector<Cancion>& cs) {
    QStringList t;
    for (const Cancion& c : cs) t << c.titulo();
    return t;
}

}  // namespace

TEST_F(BibliotecaTest, alHacerlaCreaCancionesYVaciaLaPapelera) {
    // Outside the trash: a link in the trash must lose only itself.
    fs::create_directories(raiz / "ajeno");
    escribir(raiz / "ajeno" / "importante.txt", "no tocar");
    fs::create_directories(datos / "papelera" / "vieja_1" / "tomas");
    escribir(datos / "papelera" / "vieja_1" / "tomas" / "t.wav", "x");
    // One link sits inside a trashed folder and the next directly in the trash, so both the
    // recursive deletion and the handling of top-level entries meet a link.
    fs::create_directory_symlink(raiz / "ajeno", datos / "papelera" / "vieja_1" / "enlace");
    fs::create_directory_symlink(raiz / "ajeno", datos / "papelera" / "enlace_2");
    escribir(datos / "papelera" / "suelto.txt", "x");

    const Biblioteca b(q(datos));
    EXPECT_TRUE(fs::is_directory(datos / "canciones"));
    EXPECT_EQ(b.carpetaPapelera(), q(datos / "papelera"));
    EXPECT_TRUE(fs::is_empty(datos / "papelera"));
    EXPECT_TRUE(fs::exists(raiz / "ajeno" / "importante.txt"));
    EXPECT_TRUE(b.canciones().empty());
}

TEST_F(BibliotecaTest, listaLasCancionesLegiblesPorTitulo) {
    cancion("b", "beta");
    cancion("a", "Alfa");
    cancion("c", "álamo");
    cancion("d", "Zeta");
    cancion("sin-titulo", nullptr);
    cancion("otro-formato", "Otro", "otro");
    fs::create_directories(datos / "canciones" / "vacia");
    escribir(datos / "canciones" / "suelto.txt", "no es una carpeta");
    // A linked song folder is listed: links are followed.
    cancion("../../fuera", "Enlazada");
    // From datos/canciones, "../../fuera" climbs to the root, so that song was written to
    // raiz/fuera and is reachable from the library only through this link.
    fs::create_directory_symlink(raiz / "fuera", datos / "canciones" / "enlace");

    const Biblioteca b(q(datos));
    // Case is ignored, which puts "beta" between "Alfa" and "Enlazada", but accents are not
    // folded: "á" is U+00E1, beyond "z" at U+007A, so "álamo" comes last. The untitled song, the
    // other format, the empty folder and the loose file are missing without an error.
    EXPECT_EQ(titulos(b.canciones()), (QStringList{"Alfa", "beta", "Enlazada", "Zeta", "álamo"}));
}

// A manifest that is a named pipe, a link to an endless device or a huge file
// must neither hang nor exhaust the start: the song is left out. The same
// holds for the song's other JSON files, read when asked for.
TEST_F(BibliotecaTest, archivosQueNoSonRegularesNiRazonablesSeDejanFuera) {
    // One good song shows that a bad neighbour is skipped without losing the rest of the list.
    cancion("buena", "Buena");
    fs::create_directories(datos / "canciones" / "tuberia");
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(mkfifo((datos / "canciones" / "tuberia" / "manifest.json").c_str(), 0600), 0);
    fs::create_directories(datos / "canciones" / "ceros");
    fs::create_symlink("/dev/zero", datos / "canciones" / "ceros" / "manifest.json");
    cancion("enorme", "Enorme");
    // Valid JSON followed by blanks past the cap (a sparse file: no disk).
    fs::resize_file(datos / "canciones" / "enorme" / "manifest.json", kMaxJsonCancion + 1);
    fs::create_directories(datos / "canciones" / "carpeta" / "manifest.json");

    const Biblioteca b(q(datos));
    const std::vector<Cancion> cs = b.canciones();
    EXPECT_EQ(titulos(cs), QStringList{"Buena"});

    // These files appear after the song was listed, so the errors come from the calls to letra()
    // and melodia(), not from the listing.
    ASSERT_EQ(mkfifo((datos / "canciones" / "buena" / "letra.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", datos / "canciones" / "buena" / "melodia.json");
    EXPECT_THROW(cs.at(0).letra(), ErrorArchivo);
    EXPECT_THROW(cs.at(0).melodia(), ErrorArchivo);
}

TEST_F(BibliotecaTest, faltaLaCarpetaDeCanciones) {
    const Biblioteca b(q(datos));
    // Removed after construction, because the constructor would create it again. A missing folder
    // is an error and not an empty list.
    fs::remove_all(datos / "canciones");
    EXPECT_THROW(b.canciones(), ErrorArchivo);
}

TEST_F(BibliotecaTest, borrarLlevaALaPapeleraYLaVacia) {
    Biblioteca b(q(datos));
    cancion("s1", "Una");
    cancion("s2", "Otra");
    fs::create_directories(raiz / "ajeno");
    escribir(raiz / "ajeno" / "importante.txt", "no tocar");
    fs::create_directory_symlink(raiz / "ajeno", datos / "canciones" / "s1" / "enlace");

    const std::vector<Cancion> cs = b.canciones();
    // Titles sort "Otra" before "Una", so index 0 is the song in s2 and index 1 the one in s1,
    // which holds the link.
    b.borrar(cs.at(0));  // "Otra"
    b.borrar(cs.at(1));
    EXPECT_TRUE(b.canciones().empty());
    // The trash is emptied by the deletion itself, without waiting for the next start.
    EXPECT_TRUE(fs::is_empty(datos / "papelera"));
    EXPECT_TRUE(fs::exists(raiz / "ajeno" / "importante.txt"));

    // A folder that cannot be moved: the "in use" message, nothing deleted.
    cancion("s3", "Tercera");
    const Cancion c = b.canciones().at(0);
    // Renaming the folder behind the song's back leaves c pointing at a path that no longer
    // exists, so the move to the trash fails.
    fs::rename(datos / "canciones" / "s3", datos / "canciones" / "s3-movida");
    try {
        b.borrar(c);
        ADD_FAILURE();
    } catch (const ErrorArchivo& e) {
        EXPECT_EQ(e.mensaje(), "La canción está en uso. Ciérrala y vuelve a intentarlo.");
        EXPECT_EQ(e.ruta(), c.carpeta());
    }
    EXPECT_TRUE(fs::exists(datos / "canciones" / "s3-movida" / "manifest.json"));
}

TEST_F(BibliotecaTest, laPorDefectoEsLaCarpetaDeLaEdicion) {
    const std::string appdata = (raiz / "Roaming").string();
    setenv("APPDATA", appdata.c_str(), 1);
    const Biblioteca b = Biblioteca::porDefecto();
    // Unset as soon as the library is built, so later tests in this process do not see the
    // temporary path.
    unsetenv("APPDATA");
    EXPECT_EQ(b.carpeta(),
              QString::fromStdString(appdata) + "/" + funcionesEdicion().carpetaDatos());
    EXPECT_TRUE(fs::is_directory(raiz / "Roaming" /
                                 funcionesEdicion().carpetaDatos().toStdString() / "canciones"));
}
