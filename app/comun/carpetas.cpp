#include "comun/carpetas.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

#include "comun/funciones_edicion.h"

QString carpetaBaseDatos() {
    const QString appdata = qEnvironmentVariable("APPDATA");
    if (!appdata.isEmpty()) return QDir::cleanPath(appdata);
    // GenericDataLocation does not depend on the application's name, so every
    // caller (tests included) agrees on the folder before QCoreApplication
    // exists.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString carpetaDatosPorDefecto() {
    return QDir(carpetaBaseDatos()).filePath(funcionesEdicion().carpetaDatos());
}

QString rutaAjustes(const QString& carpetaDatos) {
    return QDir(carpetaDatos).filePath(QStringLiteral("ajustes.json"));
}

std::filesystem::path aRutaFs(const QString& ruta) {
    return std::filesystem::path(ruta.toStdU16String());
}

QString deRutaFs(const std::filesystem::path& ruta) {
    return QString::fromStdU16String(ruta.u16string());
}

QString carpetaEjecutable() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
#if defined(__linux__)
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return QString::fromStdString(exe.parent_path().string());
#endif
    return {};
}
