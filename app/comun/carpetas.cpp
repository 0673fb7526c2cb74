/*
 * Works out where the program keeps per-user data, makes and removes temporary folders, and
 * converts paths between Qt and std::filesystem. Environment values pass a round-trip decoding
 * check before they are used as paths, and the data folder is then built in steps: variable, base
 * folder, edition's folder name. Bad environment values and a failed temporary folder raise
 * ErrorArchivo, whereas removal and the executable lookup report through their return values.
 */
#include "comun/carpetas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <filesystem>
#include <system_error>

#include "comun/errores.h"
#include "comun/funciones_edicion.h"

std::optional<QString> rutaDelSistema(const QByteArray& bytes) {
    const QString ruta = QFile::decodeName(bytes);
    // Decoding replaces bytes it can't read, so only a round trip shows the loss. On a UTF-8
    // system the byte FF becomes U+FFFD, which encodes back as EF BF BD and differs.
    if (QFile::encodeName(ruta) != bytes) return std::nullopt;
    return ruta;
}

std::optional<QString> rutaDelEntorno(const char* nombre) {
    if (!qEnvironmentVariableIsSet(nombre) || qEnvironmentVariableIsEmpty(nombre))
        return std::nullopt;
#if defined(Q_OS_WIN)
    // Windows hands the environment over in UTF-16: nothing to lose.
    return qEnvironmentVariable(nombre);
#else
    const QByteArray bytes = qgetenv(nombre);
    const std::optional<QString> ruta = rutaDelSistema(bytes);
    // The raw bytes go into the error percent-encoded, with slashes kept, so the name stays
    // readable: a final FF byte shows as %FF.
    if (!ruta)
        throw ErrorArchivo(
            QStringLiteral("%1 is not a valid file name in this system's encoding; set it to a "
                           "folder whose name is")
                .arg(QLatin1String(nombre)),
            QString::fromLatin1(bytes.toPercentEncoding("/")));
    return ruta;
#endif
}

QString carpetaUsuarioDatos() {
#if !defined(Q_OS_WIN)
    // The toolkit reads the same variables, decoding them with loss; they
    // are tested first so that it never answers a folder we did not mean.
    const std::optional<QString> xdg = rutaDelEntorno("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset and falls through to HOME, while an undecodable one
    // has already thrown. HOME is not examined when XDG_DATA_HOME is absolute.
    if (!xdg || QDir::isRelativePath(*xdg)) {
        const std::optional<QString> casa = rutaDelEntorno("HOME");
        if (!casa || QDir::isRelativePath(*casa))
            throw ErrorArchivo(QStringLiteral("HOME is not set to a folder: set HOME (or "
                                              "XDG_DATA_HOME) to the user's own folder"),
                               casa.value_or(QString()));
    }
#endif
    // GenericDataLocation does not depend on the application's name, so every
    // caller (tests included) agrees on the folder before QCoreApplication
    // exists.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString carpetaBaseDatos() {
    if (const std::optional<QString> appdata = rutaDelEntorno("APPDATA"))
        return QDir::cleanPath(*appdata);
    return carpetaUsuarioDatos();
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

bool borrarTodo(const QString& ruta, QString* motivo) {
    std::error_code ec;
    // The error_code overload reports system failures in ec instead of throwing. A missing path
    // leaves ec clear, hence the answer true.
    std::filesystem::remove_all(aRutaFs(ruta), ec);
    if (ec && motivo) *motivo = QString::fromStdString(ec.message());
    return !ec;
}

QString crearCarpetaTemporal() {
    QTemporaryDir temporal(QDir(QDir::tempPath()).filePath(QStringLiteral("velisto-XXXXXX")));
    if (!temporal.isValid()) throw ErrorArchivo::de(QDir::tempPath(), temporal.errorString());
    // QTemporaryDir deletes its folder on destruction, so without this the returned path would
    // already be gone.
    temporal.setAutoRemove(false);
    return temporal.path();
}

QString carpetaEjecutable() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
#if defined(__linux__)
    // Without an application object, Linux still names the running program through this link. Its
    // native bytes are decoded directly; a failed read falls through to the empty answer.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return QFile::decodeName(QByteArray(exe.parent_path().c_str()));
#endif
    return {};
}
