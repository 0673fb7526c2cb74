// Where the processing program is found and which version is installed.
#include "preparar/componentes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <filesystem>

#include "soporte/archivos_qt.h"

namespace {

using velisto::prueba::carpetaTemporalQt;
using velisto::prueba::escribirBytes;

// Makes a temporary folder that holds just the runtime file, which is all carpetaProcesado() needs
// to accept a folder as a program.
QString conPrograma(const char* prefijo) {
    const QString c = carpetaTemporalQt(prefijo);
    escribirBytes(QDir(c).filePath(Componentes::kPython));
    return c;
}

// Linux keeps a link to the running binary at this path; its parent is the folder the test
// executable lives in.
QString carpetaEjecutable() {
    return QString::fromStdString(
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

}  // namespace

TEST(Componentes, CarpetaLocalPorDefecto) {
    // The last argument, 1, replaces a value the variable may already have.
    setenv("LOCALAPPDATA", "/datos/locales", 1);
    EXPECT_EQ(Componentes::carpetaLocalPorDefecto(), "/datos/locales/Velisto");
    // Unset (Linux): the user's own data location, not a shared temporary one.
    unsetenv("LOCALAPPDATA");
    const QString xdg = carpetaTemporalQt("xdg");
    setenv("XDG_DATA_HOME", xdg.toUtf8().constData(), 1);
    EXPECT_EQ(Componentes::carpetaLocalPorDefecto(), xdg + "/Velisto");
}

TEST(Componentes, UrlDelManifiesto) {
    unsetenv("VELISTO_URL_PROCESADO");
    EXPECT_TRUE(Componentes("/x").urlManifiesto().endsWith("/descargas/procesado/procesado.json"));
    setenv("VELISTO_URL_PROCESADO", "http://127.0.0.1:9/p.json", 1);
    EXPECT_EQ(Componentes("/x").urlManifiesto(), "http://127.0.0.1:9/p.json");
}

// The only case that writes beside the executable, so parallel cases never
// see its folder.
TEST(Componentes, CarpetaProcesadoEnSuOrden) {
    const QString local = carpetaTemporalQt("local");
    const Componentes c(local);
    const QString junto = QDir(carpetaEjecutable()).filePath("procesado");
    // A folder left by an interrupted run would answer the first lookup, so it goes before
    // anything is checked.
    std::filesystem::remove_all(junto.toStdString());
    unsetenv("VELISTO_PROCESADO");

    EXPECT_FALSE(c.carpetaProcesado());
    escribirBytes(QDir(local).filePath("procesado/python/otro.exe"));
    EXPECT_FALSE(c.carpetaProcesado()) << "a folder without the runtime is no program";
    escribirBytes(QDir(local).filePath("procesado/" + QString(Componentes::kPython)));
    EXPECT_EQ(c.carpetaProcesado(), QDir(local).filePath("procesado"));

    // The local program is still in place, so this shows that the folder beside the executable
    // wins over it.
    escribirBytes(QDir(junto).filePath(Componentes::kPython));
    EXPECT_EQ(c.carpetaProcesado(), junto);

    // A named folder without the runtime is passed over.
    const QString vacia = carpetaTemporalQt("vacia");
    // The same object is asked before and after this change, so the variable has to be read on
    // each lookup, not once at construction.
    setenv("VELISTO_PROCESADO", vacia.toUtf8().constData(), 1);
    EXPECT_EQ(c.carpetaProcesado(), junto);
    const QString propia = conPrograma("propia");
    setenv("VELISTO_PROCESADO", propia.toUtf8().constData(), 1);
    EXPECT_EQ(c.carpetaProcesado(), propia);

    unsetenv("VELISTO_PROCESADO");
    // The folder outlives the process and ranks above the local one, so leaving it would change
    // what later lookups find.
    std::filesystem::remove_all(junto.toStdString());
}

TEST(Componentes, VersionInstalada) {
    const QString local = carpetaTemporalQt("version");
    const Componentes c(local);
    EXPECT_FALSE(c.versionInstalada());
    // The leading space and the CRLF ending check that the version comes back trimmed.
    escribirBytes(QDir(local).filePath("procesado/version.txt"), " 2.4.1\r\n");
    EXPECT_EQ(c.versionInstalada(), QString("2.4.1"));
}
