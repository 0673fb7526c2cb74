#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>

#include "comun/archivo_json.h"
#include "comun/carpetas.h"
#include "comun/errores.h"
#include "comun/escritura_atomica.h"
#include "comun/funciones_edicion.h"
#include "soporte/fixtures.h"

namespace {

// Sets or clears an environment variable for one test and restores it.
class Variable {
  public:
    Variable(const char* nombre, const char* valor) : nombre_(nombre) {
        if (const char* v = std::getenv(nombre)) viejo_ = v;
        if (valor)
            setenv(nombre, valor, 1);
        else
            unsetenv(nombre);
    }
    ~Variable() {
        if (viejo_)
            setenv(nombre_, viejo_->c_str(), 1);
        else
            unsetenv(nombre_);
    }

  private:
    const char* nombre_;
    std::optional<std::string> viejo_;
};

}  // namespace

TEST(CarpetaDatos, conAppdataEsLaCarpetaDeLaEdicionDentro) {
    Variable appdata("APPDATA", "/datos/usuario/Roaming");
    EXPECT_EQ(carpetaDatosPorDefecto(),
              "/datos/usuario/Roaming/" + funcionesEdicion().carpetaDatos());
    EXPECT_EQ(rutaAjustes(carpetaDatosPorDefecto()),
              "/datos/usuario/Roaming/" + funcionesEdicion().carpetaDatos() + "/ajustes.json");
}

// Without APPDATA (Linux) the folder is the user's own data location, never
// the shared temporary folder.
TEST(CarpetaDatos, sinAppdataEsLaUbicacionDelUsuario) {
    const std::string xdg = velisto::prueba::carpetaTemporal("xdg");
    Variable appdata("APPDATA", nullptr);
    {
        Variable datos("XDG_DATA_HOME", xdg.c_str());
        EXPECT_EQ(carpetaDatosPorDefecto(),
                  QDir(QString::fromStdString(xdg)).filePath(funcionesEdicion().carpetaDatos()));
    }
    // With no override the folder lies in the user's home, not in /tmp.
    Variable datos("XDG_DATA_HOME", nullptr);
    Variable casa("HOME", "/home/cantante");
    EXPECT_EQ(carpetaDatosPorDefecto(),
              "/home/cantante/.local/share/" + funcionesEdicion().carpetaDatos());
    EXPECT_FALSE(carpetaDatosPorDefecto().startsWith(QDir::tempPath()));
}

// Without a usable HOME the toolkit would answer a folder under the root
// ("//.local/share") or, for a name that is not valid UTF-8, a sibling named
// with U+FFFD: both stop with a message naming the variable.
TEST(CarpetaDatos, sinUnaCasaUtilizableSeDetieneConUnMensaje) {
    Variable appdata("APPDATA", nullptr);
    Variable datos("XDG_DATA_HOME", nullptr);
    for (const char* casa :
         {static_cast<const char*>(nullptr), "", "relativa/casa", "/home/caf\xe9"}) {
        Variable h("HOME", casa);
        try {
            carpetaDatosPorDefecto();
            ADD_FAILURE() << (casa ? casa : "(unset)");
        } catch (const ErrorArchivo& e) {
            EXPECT_TRUE(e.mensaje().startsWith("HOME ")) << e.what();
        }
    }
    {
        Variable h("HOME", "/home/cantante");
        Variable x("XDG_DATA_HOME", "/datos/caf\xe9");
        EXPECT_THROW(carpetaDatosPorDefecto(), ErrorArchivo);
    }
    // A valid name outside ASCII is used as it stands; APPDATA needs no HOME.
    Variable h("HOME", "/home/canción");
    EXPECT_EQ(carpetaDatosPorDefecto(),
              "/home/canción/.local/share/" + funcionesEdicion().carpetaDatos());
    Variable sinCasa("HOME", nullptr);
    Variable a("APPDATA", "/datos/usuario/Roaming");
    EXPECT_EQ(carpetaDatosPorDefecto(),
              "/datos/usuario/Roaming/" + funcionesEdicion().carpetaDatos());
}

TEST(RutaDelSistema, SoloLoQueVuelveIgual) {
    EXPECT_EQ(rutaDelSistema("/tmp/canción"), QStringLiteral("/tmp/canción"));
    EXPECT_FALSE(rutaDelSistema("/tmp/caf\xe9"));
    EXPECT_FALSE(rutaDelSistema("/tmp/\xff\xfe"));
}

TEST(ArchivoJson, conservaOrdenYFormaDeLosNumeros) {
    const QString dir = QString::fromStdString(velisto::prueba::carpetaTemporal("json"));
    const QString ruta = dir + "/a.json";
    const Json v = Json::parse(R"({"z": 1, "a": 1.0, "m": [2.50, -0.0, 1e3], "ñ": "ü"})");
    escribirJson(ruta, v, -1);
    EXPECT_EQ(leerJson(ruta).dump(), R"({"z":1,"a":1.0,"m":[2.5,-0.0,1000.0],"ñ":"ü"})");
    escribirJson(ruta, Json::parse(R"({"a": [], "b": {}, "c": [1]})"), 2);
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1\n  ]\n}");
}

TEST(ArchivoJson, erroresDeLectura) {
    const QString dir = QString::fromStdString(velisto::prueba::carpetaTemporal("json-err"));
    EXPECT_THROW(leerJson(dir + "/no.json"), ErrorArchivo);
    EXPECT_THROW(leerJson(dir), ErrorArchivo);
    // A NUL must not cut the path short at an existing file.
    {
        QFile f(dir + "/a.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    EXPECT_THROW(leerJson(dir + "/a.json" + QChar(0) + "zzz"), ErrorArchivo);
    for (const char* roto : {"{", "{\"a\": \"\xc3\x28\"}", "", "{} x"}) {
        QFile f(dir + "/roto.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(roto);
        f.close();
        EXPECT_THROW(leerJson(dir + "/roto.json"), ErrorFormato) << roto;
    }
}

// Found by fuzzing: every read of the history asked for its whole cap (1 GB)
// up front, whatever the file's size. With the address space bounded to a
// little above what the process holds, a small file still reads.
TEST(LeerArchivo, noPideElTopeDeUnaVez) {
    const QString dir = QString::fromStdString(velisto::prueba::carpetaTemporal("leer-tope"));
    QFile f(dir + "/pequeno.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.close();
    long paginas = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_TRUE(statm && std::fscanf(statm, "%ld", &paginas) == 1);
    std::fclose(statm);
    rlimit viejo{};
    getrlimit(RLIMIT_AS, &viejo);
    rlimit nuevo = viejo;
    nuevo.rlim_cur = static_cast<rlim_t>(paginas) * sysconf(_SC_PAGESIZE) + (256u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &nuevo), 0);
    QByteArray leido;
    EXPECT_NO_THROW(leido = leerArchivo(f.fileName(), kMaxHistorial));
    setrlimit(RLIMIT_AS, &viejo);
    EXPECT_EQ(leido, "{}");
}

// Found by fuzzing: a number beyond a double escaped the reader as the
// parser's own exception, past every handler of the typed errors.
TEST(ArchivoJson, unNumeroDesbordadoEsUnErrorDeFormato) {
    for (const char* roto : {R"({"latencia_s": 4765e66666})", "[-1e999]", "6.7e1111111"})
        EXPECT_THROW(decodificarJson(roto, "x.json"), ErrorFormato) << roto;
}

// A value nested a million deep once overflowed the stack when a reader
// copied it (a song's lyrics keep their unknown keys): such a file is
// refused as ill-formed, while brackets inside texts do not count.
TEST(ArchivoJson, unAnidamientoDesmedidoEsUnErrorDeFormato) {
    const int hondo = 1000000;
    const QByteArray profundo = "{\"x\": " + QByteArray(hondo, '[') + QByteArray(hondo, ']') + "}";
    EXPECT_THROW(decodificarJson(profundo, "letra.json"), ErrorFormato);
    const QByteArray justo =
        QByteArray(kMaxProfundidadJson, '[') + QByteArray(kMaxProfundidadJson, ']');
    EXPECT_NO_THROW(Json(decodificarJson(justo, "a.json")));
    const QByteArray texto = "[\"" + QByteArray(100000, '[') + "\\\"{\"]";
    EXPECT_EQ(decodificarJson(texto, "b.json").at(0).get<std::string>().size(), 100002u);
}
