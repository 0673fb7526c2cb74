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
#include "comun/funciones_edicion.h"

namespace {

bool tienePrograma(const QString& carpeta) {
    return !carpeta.isEmpty() &&
           QFileInfo(QDir(carpeta).filePath(QLatin1String(Componentes::kPython))).isFile();
}

}  // namespace

QString Componentes::carpetaLocalPorDefecto() {
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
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
        qEnvironmentVariable("VELISTO_PROCESADO"),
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
