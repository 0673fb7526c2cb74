#include "preparar/componentes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>
#include <filesystem>
#include <system_error>
#include <utility>

#include "comun/carpetas.h"
#include "comun/errores.h"
#include "comun/funciones_edicion.h"

namespace {

// VELISTO_PROCESADO, when set to a path that can be used; a value that
// cannot is logged and skipped like a folder without the program.
QString rutaProcesadoDelEntorno() {
    try {
        return rutaDelEntorno("VELISTO_PROCESADO").value_or(QString());
    } catch (const ErrorArchivo& e) {
        qWarning().noquote() << "componentes:" << e.what();
        return {};
    }
}

bool tienePrograma(const QString& carpeta) {
    return !carpeta.isEmpty() &&
           QFileInfo(QDir(carpeta).filePath(QLatin1String(Componentes::kPython))).isFile();
}

}  // namespace

QString Componentes::carpetaLocalPorDefecto() {
    const std::optional<QString> local = rutaDelEntorno("LOCALAPPDATA");
    const QString base = local ? *local : carpetaUsuarioDatos();
    return QDir(base).filePath(QStringLiteral("Velisto"));
}

Componentes::Componentes(QString carpeta) : carpeta_(std::move(carpeta)) {
    urlManifiesto_ = qEnvironmentVariable("VELISTO_URL_PROCESADO");
    if (urlManifiesto_.isEmpty()) {
        QString servidor = FuncionesEdicion::servidorDescargas;
        while (servidor.endsWith(QLatin1Char('/'))) servidor.chop(1);
        urlManifiesto_ = servidor + QStringLiteral("/descargas/procesado/procesado.json");
    }
}

std::optional<QString> Componentes::carpetaProcesado() const {
    const QString ejecutable = carpetaEjecutable();
    const QString candidatos[] = {
        rutaProcesadoDelEntorno(),
        ejecutable.isEmpty() ? QString() : QDir(ejecutable).filePath(QStringLiteral("procesado")),
        QDir(carpeta_).filePath(QStringLiteral("procesado")),
    };
    for (const QString& c : candidatos) {
        if (tienePrograma(c)) return c;
    }
    return std::nullopt;
}

std::optional<QString> Componentes::versionInstalada() const {
    QFile f(QDir(carpeta_).filePath(QStringLiteral("procesado/version.txt")));
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "componentes: cannot read" << f.fileName() << f.errorString();
        return std::nullopt;
    }
    return QString::fromUtf8(f.readAll()).trimmed();
}
