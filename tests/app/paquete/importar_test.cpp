#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "comun/errores.h"
#include "l10n/idioma.h"
#include "paquete/biblioteca.h"
#include "paquete/error_paquete.h"
#include "soporte/fixtures.h"
#include "soporte/paquete_prueba.h"

namespace fs = std::filesystem;
using velisto::prueba::EntradaZip;

namespace {

const char* kId = "demo-velisto";

// Limits the size of any file this process writes, for one scope.
class LimiteArchivos {
  public:
    explicit LimiteArchivos(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &viejo_);
        rlimit nuevo = viejo_;
        nuevo.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &nuevo);
    }
    ~LimiteArchivos() { setrlimit(RLIMIT_FSIZE, &viejo_); }

  private:
    rlimit viejo_{};
};

std::string leerTodo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void escribirTodo(const fs::path& p, const std::string& datos) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << datos;
}

// Every entry below `raiz` (links not followed) with its kind and, for
// files, a digest of the content: two equal snapshots mean nothing changed.
std::map<std::string, std::string> foto(const fs::path& raiz) {
    std::map<std::string, std::string> r;
    for (auto it = fs::recursive_directory_iterator(raiz); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string clave = fs::relative(it->path(), raiz).string();
        if (it->is_symlink())
            r[clave] = "link";
        else if (it->is_directory())
            r[clave] = "dir";
        else
            r[clave] = velisto::prueba::sha256(leerTodo(it->path()));
    }
    return r;
}

Json manifestDe(const std::vector<EntradaZip>& es) {
    for (const EntradaZip& e : es)
        if (e.nombre == "manifest.json") return Json::parse(e.datos);
    throw std::runtime_error("no manifest");
}

void ponerManifest(std::vector<EntradaZip>& es, const Json& m) {
    for (EntradaZip& e : es)
        if (e.nombre == "manifest.json") e.datos = m.dump(2);
}

EntradaZip* entrada(std::vector<EntradaZip>& es, const std::string& nombre) {
    for (EntradaZip& e : es)
        if (e.nombre == nombre) return &e;
    return nullptr;
}

void quitar(std::vector<EntradaZip>& es, const std::string& nombre) {
    std::erase_if(es, [&](const EntradaZip& e) { return e.nombre == nombre; });
}

// Changes a listed file and its digest in the manifest, so that only what
// the test means is wrong with the package.
void cambiarArchivo(std::vector<EntradaZip>& es, const std::string& nombre,
                    const std::string& datos) {
    if (EntradaZip* e = entrada(es, nombre))
        e->datos = datos;
    else
        es.push_back({nombre, datos});
    Json m = manifestDe(es);
    m["sha256"][nombre] = velisto::prueba::sha256(datos);
    ponerManifest(es, m);
}

class ImportarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        l10n::ponerIdioma(QStringLiteral("es"));
        raiz = velisto::prueba::carpetaTemporal("importar");
        datos = raiz / "datos";
        demo = velisto::prueba::paqueteDemo();
        ASSERT_FALSE(demo.empty()) << "scripts/hacer_paquete.py failed";
        entradas = velisto::prueba::leerZip(demo);
    }

    Biblioteca biblioteca(LimitesImportacion l = {}) { return Biblioteca(q(datos), l); }

    // Writes a package made of `es` and answers its path.
    std::string paquete(const std::string& nombre, const std::vector<EntradaZip>& es) {
        const std::string ruta = (raiz / (nombre + ".velisto")).string();
        velisto::prueba::escribirZip(ruta, es);
        return ruta;
    }

    // The demo song in the library, with two takes and edited lyrics.
    Cancion cancionConTomasYLetraEditada(Biblioteca& b) {
        Cancion c = b.importar(q(demo));
        fs::create_directories(fs::path(c.tomas().toStdString()));
        escribirTodo(fs::path(c.tomas().toStdString()) / "20260301_101500.wav", "toma uno");
        escribirTodo(fs::path(c.tomas().toStdString()) / "20260301_101500.json",
                     "{\"total\":5000}");
        Letra l = c.letra();
        l.editado = true;
        l.lineas.at(0).texto = "la luna canta bajito";
        l.lineas.at(0).editada = true;
        c.guardarLetra(l);
        return c;
    }

    static QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

    fs::path raiz;
    fs::path datos;
    std::string demo;
    std::vector<EntradaZip> entradas;
};

}  // namespace

TEST_F(ImportarTest, unPaqueteBuenoSeImporta) {
    Biblioteca b = biblioteca();
    const std::string conCoros = velisto::prueba::paqueteDemo(true);
    const Cancion c = b.importar(q(conCoros));
    EXPECT_EQ(c.carpeta(), q(datos / "canciones" / kId));
    EXPECT_EQ(c.id(), kId);
    EXPECT_TRUE(c.tieneCoros());
    EXPECT_TRUE(c.comprobar().isEmpty());
    EXPECT_EQ(c.letra().lineas.size(), 2u);
    EXPECT_EQ(c.melodia().notas.size(), 8u);
    EXPECT_EQ(c.melodia().lineaFrase, (std::vector<std::optional<std::int64_t>>{0, 1}));
    for (const char* f : {"instrumental.opus", "voz.opus", "coros.opus"})
        EXPECT_EQ(velisto::prueba::salidaDe("opusinfo '" + c.ruta(f).toStdString() +
                                            "' >/dev/null 2>&1 && echo ok"),
                  "ok\n")
            << f;
    ASSERT_EQ(b.canciones().size(), 1u);
    EXPECT_EQ(b.canciones()[0].titulo(), "Canción de prueba");
    // Nothing but the library's own folders is left in the data folder.
    std::vector<std::string> nombres;
    for (const auto& e : fs::directory_iterator(datos))
        nombres.push_back(e.path().filename().string());
    std::sort(nombres.begin(), nombres.end());
    EXPECT_EQ(nombres, (std::vector<std::string>{"canciones"}));
}

// Our packages are ordinary ZIP archives: another reader opens them whole.
TEST_F(ImportarTest, pythonLeeLosPaquetes) {
    const std::string rehecho = paquete("rehecho", entradas);
    const std::string prueba =
        "python3 -c 'import sys, zipfile\n"
        "for p in sys.argv[1:]:\n"
        "    z = zipfile.ZipFile(p)\n"
        "    assert z.testzip() is None, p\n"
        "    assert \"manifest.json\" in z.namelist(), p\n"
        "print(\"ok\")' ";
    EXPECT_EQ(velisto::prueba::salidaDe(prueba + "'" + demo + "' '" +
                                        velisto::prueba::paqueteDemo(true) + "' '" + rehecho + "'"),
              "ok\n");
    Biblioteca b = biblioteca();
    EXPECT_NO_THROW(b.importar(q(rehecho)));
}

// Each broken or malicious package is refused with its message, and the
// library (here holding the same song with takes and edited lyrics) is left
// exactly as it was: no unpack folder, nothing written outside it.
TEST_F(ImportarTest, paquetesMaliciososORotosSeRechazan) {
    LimitesImportacion limites;
    limites.maxEntrada = 8u << 20;
    limites.maxTotal = 12u << 20;
    Biblioteca b = biblioteca(limites);
    cancionConTomasYLetraEditada(b);
    const auto antes = foto(datos);
    const auto antesRaiz = foto(raiz);

    auto con = [&](std::function<void(std::vector<EntradaZip>&)> cambio) {
        std::vector<EntradaZip> es = entradas;
        cambio(es);
        return es;
    };
    auto anadir = [&](const std::string& nombre) {
        return con([=](auto& es) { es.insert(es.begin(), EntradaZip{nombre, "malo"}); });
    };
    auto manifest = [&](std::function<void(Json&)> cambio) {
        return con([=](auto& es) {
            Json m = manifestDe(es);
            cambio(m);
            ponerManifest(es, m);
        });
    };
    const std::string ceros(64u << 20, '\0');

    struct Caso {
        const char* nombre;
        std::vector<EntradaZip> entradas;
        const char* mensaje;  // of the ErrorPaquete
        std::function<void(const std::string&)> retocar = nullptr;
    };
    std::vector<Caso> casos;
    casos.push_back({"sube", anadir("../x"), "Ruta no válida en el paquete"});
    casos.push_back({"barra-invertida", anadir("\\x"), "Ruta no válida en el paquete"});
    casos.push_back({"unidad", anadir("C:\\x"), "Ruta no válida en el paquete"});
    casos.push_back({"unidad-relativa", anadir("C:x"), "Ruta no válida en el paquete"});
    casos.push_back({"absoluta", anadir("/tmp/x"), "Ruta no válida en el paquete"});
    casos.push_back({"red", anadir("\\\\servidor\\recurso\\x"), "Ruta no válida en el paquete"});
    casos.push_back({"sube-por-dentro", anadir("a/../../b"), "Ruta no válida en el paquete"});
    casos.push_back({"dos-puntos", anadir("..x"), "Ruta no válida en el paquete"});
    casos.push_back({"manifest-en-subcarpeta", con([](auto& es) {
                         for (auto& e : es)
                             if (e.nombre == "manifest.json") e.nombre = "sub/manifest.json";
                     }),
                     "Falta manifest.json"});
    casos.push_back({"falta-archivo", con([](auto& es) { quitar(es, "voz.opus"); }),
                     "Paquete dañado: voz.opus"});
    casos.push_back({"faltan-dos", con([](auto& es) {
                         quitar(es, "letra.json");
                         quitar(es, "voz.opus");
                     }),
                     "Paquete dañado: voz.opus, letra.json"});
    casos.push_back({"huella-distinta",
                     con([](auto& es) { entrada(es, "letra.json")->datos += " "; }),
                     "Paquete dañado: letra.json"});
    casos.push_back(
        {"mayor-que-declarado", entradas, "Paquete dañado: melodia.json",
         [&](const std::string& p) {
             velisto::prueba::declararTamano(
                 p, "melodia.json",
                 static_cast<uint32_t>(entrada(entradas, "melodia.json")->datos.size() - 100));
         }});
    casos.push_back(
        {"menor-que-declarado", entradas, "Paquete dañado: melodia.json",
         [&](const std::string& p) {
             velisto::prueba::declararTamano(
                 p, "melodia.json",
                 static_cast<uint32_t>(entrada(entradas, "melodia.json")->datos.size() + 100));
         }});
    casos.push_back({"bomba", con([&](auto& es) { cambiarArchivo(es, "bomba.bin", ceros); }),
                     "Paquete dañado: bomba.bin"});
    casos.push_back(
        {"bomba-que-miente", con([&](auto& es) { cambiarArchivo(es, "bomba.bin", ceros); }),
         "Paquete dañado: bomba.bin",
         [](const std::string& p) { velisto::prueba::declararTamano(p, "bomba.bin", 4096); }});
    casos.push_back({"demasiado-en-total", con([&](auto& es) {
                         for (const char* n : {"a.bin", "b.bin", "c.bin"})
                             cambiarArchivo(es, n, std::string(5u << 20, 'x'));
                     }),
                     "Paquete dañado: c.bin"});
    casos.push_back({"otro-formato", manifest([](Json& m) { m["formato"] = "otro"; }),
                     "No es un paquete de canción"});
    casos.push_back({"otra-version", manifest([](Json& m) { m["version_formato"] = 2; }),
                     "Paquete de la versión 2: actualiza la app"});
    casos.push_back({"id-que-sube", manifest([](Json& m) { m["id"] = "../fuera"; }),
                     "Ruta no válida en el paquete"});
    casos.push_back({"id-con-dos-puntos", manifest([](Json& m) { m["id"] = "c:cancion"; }),
                     "Ruta no válida en el paquete"});
    casos.push_back(
        {"id-vacio", manifest([](Json& m) { m["id"] = ""; }), "Ruta no válida en el paquete"});
    casos.push_back({"id-punto-punto", manifest([](Json& m) { m["id"] = ".."; }),
                     "Ruta no válida en el paquete"});
    // A NUL cuts the path at the existing song's folder: refused before the
    // old song is set aside.
    casos.push_back({"id-con-nul",
                     manifest([](Json& m) { m["id"] = std::string(kId) + '\0' + "zzz"; }),
                     "Ruta no válida en el paquete"});
    casos.push_back({"id-con-control",
                     manifest([](Json& m) { m["id"] = std::string(kId) + "\x1b"; }),
                     "Ruta no válida en el paquete"});
    // Songs the library screen would leave out must not replace one it shows.
    casos.push_back({"sin-titulo", manifest([](Json& m) { m.erase("titulo"); }),
                     "Paquete dañado: manifest.json.titulo: a text expected"});
    casos.push_back({"duracion-en-texto", manifest([](Json& m) { m["duracion_s"] = "9"; }),
                     "Paquete dañado: manifest.json.duracion_s: a number expected"});
    casos.push_back({"lista-fuera", manifest([](Json& m) {
                         m["sha256"]["../datos/canciones/x"] = std::string(64, '0');
                     }),
                     "Paquete dañado: ../datos/canciones/x"});

    for (Caso& c : casos) {
        const std::string ruta = paquete(c.nombre, c.entradas);
        if (c.retocar) c.retocar(ruta);
        // No file may grow past the caps, whatever the archive claims: a
        // write beyond this limit fails (as on a full disk) and the case
        // then sees ErrorArchivo instead of its message.
        LimiteArchivos limite(16u << 20);
        try {
            b.importar(q(ruta));
            ADD_FAILURE() << c.nombre << " was imported";
        } catch (const ErrorPaquete& e) {
            EXPECT_EQ(e.mensaje(), QString::fromUtf8(c.mensaje)) << c.nombre;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.nombre << ": " << e.what();
        }
        EXPECT_EQ(foto(datos), antes) << c.nombre;
        fs::remove(ruta);
        EXPECT_EQ(foto(raiz), antesRaiz) << c.nombre << " wrote outside the data folder";
    }

    // Failures that are not package errors leave the library alone too.
    // An archive the reader cannot read is a damaged package to the user; a
    // file that is not there says so with its path.
    escribirTodo(raiz / "no-zip.velisto", "esto no es un zip");
    try {
        b.importar(q(raiz / "no-zip.velisto"));
        ADD_FAILURE() << "no-zip was imported";
    } catch (const ErrorZip& e) {
        EXPECT_EQ(e.mensaje(), QStringLiteral("Paquete dañado: no-zip.velisto"));
    }
    try {
        b.importar(q(raiz / "no-existe.velisto"));
        ADD_FAILURE() << "no-existe was imported";
    } catch (const ErrorZip& e) {
        EXPECT_TRUE(e.mensaje().startsWith(q(raiz / "no-existe.velisto"))) << e.what();
    }
    const std::string sinId = paquete("sin-id", manifest([](Json& m) { m.erase("id"); }));
    EXPECT_THROW(b.importar(q(sinId)), ErrorTipoDatos);
    const std::string sinVersion =
        paquete("sin-version", manifest([](Json& m) { m.erase("version_formato"); }));
    EXPECT_THROW(b.importar(q(sinVersion)), ErrorTipoDatos);
    EXPECT_EQ(foto(datos), antes);
}

TEST_F(ImportarTest, sinEspacioEnElDiscoSeRechaza) {
    LimitesImportacion limites;
    limites.reservaLibre = 1ull << 62;  // more than any disk holds
    Biblioteca b = biblioteca(limites);
    try {
        b.importar(q(demo));
        ADD_FAILURE();
    } catch (const ErrorPaquete& e) {
        EXPECT_TRUE(e.mensaje().startsWith("Falta espacio en el disco: hacen falta ")) << e.what();
        EXPECT_TRUE(e.mensaje().endsWith(" GB libres.")) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(datos / "canciones"));
    EXPECT_EQ(textoGb(static_cast<std::uint64_t>(2.7 * 1073741824.0)), "2.7 GB");
}

TEST_F(ImportarTest, reimportarConservaTomasYLetraEditada) {
    Biblioteca b = biblioteca();
    cancionConTomasYLetraEditada(b);
    const Cancion c = b.importar(q(demo));
    EXPECT_EQ(leerTodo(fs::path(c.tomas().toStdString()) / "20260301_101500.wav"), "toma uno");
    EXPECT_EQ(leerTodo(fs::path(c.tomas().toStdString()) / "20260301_101500.json"),
              "{\"total\":5000}");
    const Letra l = c.letra();
    EXPECT_TRUE(l.editado);
    EXPECT_EQ(l.lineas.at(0).texto, "la luna canta bajito");
    EXPECT_TRUE(c.comprobar().isEmpty())
        << "the new manifest holds the digest of the carried lyrics";
    std::vector<std::string> nombres;
    for (const auto& e : fs::directory_iterator(datos))
        nombres.push_back(e.path().filename().string());
    std::sort(nombres.begin(), nombres.end());
    EXPECT_EQ(nombres, (std::vector<std::string>{"canciones", "papelera"}));
    EXPECT_TRUE(fs::is_empty(datos / "papelera"));
}

TEST_F(ImportarTest, reimportarSinEditarTomaLaLetraDelPaquete) {
    Biblioteca b = biblioteca();
    Cancion c = b.importar(q(demo));
    Letra l = c.letra();
    l.lineas.at(0).texto = "cambiada sin marcar";
    c.guardarLetra(l);
    const Cancion d = b.importar(q(demo));
    EXPECT_EQ(d.letra().lineas.at(0).texto, "la luna canta sola");
    EXPECT_EQ(leerTodo(d.ruta("letra.json").toStdString()), entrada(entradas, "letra.json")->datos);
    EXPECT_FALSE(fs::exists(d.tomas().toStdString()));
}

// A package that brings a takes folder of its own must not cost the user the
// takes already recorded: both are kept, the user's winning a name clash.
TEST_F(ImportarTest, reimportarJuntaLasTomasDelPaquete) {
    Biblioteca b = biblioteca();
    cancionConTomasYLetraEditada(b);
    std::vector<EntradaZip> es = entradas;
    es.push_back({"tomas/20250101_000000.wav", "del paquete"});
    es.push_back({"tomas/20260301_101500.wav", "choca"});
    const Cancion c = b.importar(q(paquete("con-tomas", es)));
    const fs::path t = c.tomas().toStdString();
    EXPECT_EQ(leerTodo(t / "20250101_000000.wav"), "del paquete");
    EXPECT_EQ(leerTodo(t / "20260301_101500.wav"), "toma uno");
    EXPECT_EQ(leerTodo(t / "20260301_101500.json"), "{\"total\":5000}");
}

// The takes do not hang on the old manifest: a song whose manifest no
// longer opens still hands its takes to the new import.
TEST_F(ImportarTest, reimportarSobreUnaCancionIlegibleConservaLasTomas) {
    Biblioteca b = biblioteca();
    const Cancion vieja = cancionConTomasYLetraEditada(b);
    escribirTodo(vieja.ruta("manifest.json").toStdString(), "{roto");
    const Cancion c = b.importar(q(demo));
    EXPECT_EQ(leerTodo(fs::path(c.tomas().toStdString()) / "20260301_101500.wav"), "toma uno");
    EXPECT_FALSE(c.letra().editado);
}

// A data-type error in the old song's lyrics ends the import: the old song
// stays as it was.
TEST_F(ImportarTest, unDatoMalEnLaCancionViejaTerminaLaImportacion) {
    Biblioteca b = biblioteca();
    const Cancion vieja = cancionConTomasYLetraEditada(b);
    escribirTodo(vieja.ruta("letra.json").toStdString(), R"({"idioma":"es"})");
    const auto antes = foto(datos);
    EXPECT_THROW(b.importar(q(demo)), ErrorTipoDatos);
    EXPECT_EQ(foto(datos), antes);
}

// A new id with a NUL names a folder that the file system cuts short: the
// import is refused and no song is left behind.
TEST_F(ImportarTest, unIdNuevoConNulNoDejaCancion) {
    Biblioteca b = biblioteca();
    std::vector<EntradaZip> es = entradas;
    Json m = manifestDe(es);
    m["id"] = std::string("nueva") + '\0' + "zzz";
    ponerManifest(es, m);
    EXPECT_THROW(b.importar(q(paquete("nul", es))), ErrorPaquete);
    EXPECT_TRUE(fs::is_empty(datos / "canciones"));
    EXPECT_EQ(std::distance(fs::directory_iterator(datos), fs::directory_iterator()), 1);
}

// Every step that changes the library is made to fail in turn, over a song
// with takes and edited lyrics: each failure leaves the library byte for
// byte as it was, and the step after the last one succeeds.
TEST_F(ImportarTest, unFalloEnCadaPasoDejaLaBibliotecaComoEstaba) {
    Biblioteca b = biblioteca();
    cancionConTomasYLetraEditada(b);
    const auto antes = foto(datos);
    std::vector<EntradaZip> es = entradas;
    // A package take: the old takes are merged into its folder one by one.
    es.push_back({"tomas/20250101_000000.wav", "del paquete"});
    const std::string ruta = paquete("pasos", es);

    std::vector<Biblioteca::Paso> vistos;
    for (int fallo = 0;; ++fallo) {
        int paso = 0;
        vistos.clear();
        b.observarPasos([&](Biblioteca::Paso p) {
            vistos.push_back(p);
            if (paso++ == fallo)
                throw ErrorArchivo::de(QStringLiteral("x"), QStringLiteral("inyectado"));
        });
        try {
            b.importar(q(ruta));
            EXPECT_EQ(fallo, static_cast<int>(vistos.size())) << "every step failed once";
            break;
        } catch (const ErrorArchivo& e) {
            EXPECT_EQ(e.ruta(), QStringLiteral("x")) << fallo;
        }
        EXPECT_EQ(foto(datos), antes) << "failure at step " << fallo;
        ASSERT_LT(fallo, 20);
    }
    using P = Biblioteca::Paso;
    EXPECT_EQ(vistos, (std::vector<P>{P::apartar, P::llevarTomas, P::llevarTomas, P::colocar,
                                      P::reabrir, P::desechar}));
    const Cancion c = b.canciones().at(0);
    EXPECT_EQ(leerTodo(fs::path(c.tomas().toStdString()) / "20260301_101500.wav"), "toma uno");
    EXPECT_TRUE(c.letra().editado);
}

// Edited lyrics that cannot be read are not carried over; the old folder,
// which holds them, stays in the trash instead of being deleted.
TEST_F(ImportarTest, unaLetraEditadaIlegibleQuedaEnLaPapelera) {
    Biblioteca b = biblioteca();
    const Cancion vieja = cancionConTomasYLetraEditada(b);
    const std::string letra = "{\"editado\": true, roto";
    escribirTodo(vieja.ruta("letra.json").toStdString(), letra);
    const Cancion c = b.importar(q(demo));
    EXPECT_FALSE(c.letra().editado);
    std::vector<fs::path> papelera;
    for (const auto& e : fs::directory_iterator(datos / "papelera")) papelera.push_back(e.path());
    ASSERT_EQ(papelera.size(), 1u);
    EXPECT_EQ(leerTodo(papelera[0] / "letra.json"), letra);
    // The next start empties it as usual.
    biblioteca();
    EXPECT_TRUE(fs::is_empty(datos / "papelera"));
}

// The command-line tool decodes its paths with the system's file-name codec:
// a name that is not valid UTF-8 is refused as such, not as "No such file",
// and an ordinary name outside ASCII is imported.
TEST_F(ImportarTest, laHerramientaDiceQueUnNombreNoSePuedeLeer) {
    const fs::path raro = raiz / "caf\xe9.velisto";
    fs::copy_file(demo, raro);
    const std::string herramienta = VELISTO_IMPORTAR_PAQUETE;
    const std::string salida = velisto::prueba::salidaDe(
        "'" + herramienta + "' '" + raro.string() + "' '" + datos.string() + "' 2>&1; echo $?");
    EXPECT_NE(salida.find("not a valid file name"), std::string::npos) << salida;
    EXPECT_EQ(salida.find("No such file"), std::string::npos) << salida;
    EXPECT_TRUE(salida.ends_with("\n1\n")) << salida;
    EXPECT_FALSE(fs::exists(datos / "canciones" / kId));

    const fs::path bueno = raiz / "canción.velisto";
    fs::copy_file(demo, bueno);
    EXPECT_EQ(velisto::prueba::salidaDe("'" + herramienta + "' '" + bueno.string() + "' '" +
                                        datos.string() + "' >/dev/null 2>&1; echo $?"),
              "0\n");
    EXPECT_TRUE(fs::exists(datos / "canciones" / kId / "manifest.json"));
}

// The generator's lead voice sings the reference melody, word for word in
// the lyrics' timing, as a pitch tracker hears it.
TEST_F(ImportarTest, elGeneradorCantaLaMelodiaDeSuLetra) {
    Biblioteca b = biblioteca();
    const Cancion c = b.importar(q(demo));
    const Melodia m = c.melodia();
    const Letra l = c.letra();
    std::vector<Palabra> palabras;
    for (const Linea& li : l.lineas)
        palabras.insert(palabras.end(), li.palabras.begin(), li.palabras.end());
    ASSERT_EQ(palabras.size(), m.notas.size());

    const std::string wav = (raiz / "voz.wav").string();
    ASSERT_EQ(velisto::prueba::ejecutar("opusdec --quiet '" + c.ruta("voz.opus").toStdString() +
                                        "' '" + wav + "'"),
              0);
    std::istringstream salida(
        velisto::prueba::salidaDe("aubiopitch -u midi -i '" + wav + "' 2>/dev/null"));
    std::vector<std::pair<double, double>> tramas;  // seconds, MIDI
    for (double t, midi; salida >> t >> midi;) tramas.emplace_back(t, midi);
    ASSERT_FALSE(tramas.empty());
    for (size_t i = 0; i < m.notas.size(); ++i) {
        EXPECT_EQ(palabras[i].inicio, m.notas[i].inicio);
        EXPECT_EQ(palabras[i].notas, std::vector<std::int64_t>{static_cast<std::int64_t>(i)});
        std::vector<double> dentro;
        for (auto [t, midi] : tramas)
            if (t > m.notas[i].inicio + 0.15 && t < m.notas[i].fin - 0.15) dentro.push_back(midi);
        ASSERT_FALSE(dentro.empty());
        std::nth_element(dentro.begin(), dentro.begin() + dentro.size() / 2, dentro.end());
        EXPECT_NEAR(dentro[dentro.size() / 2], m.notas[i].midi, 0.5) << "note " << i;
    }
}
