#include "comun/escritura_atomica.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

#include "comun/carpetas.h"
#include "comun/errores.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

void escribirAtomicamente(const QString& ruta, const QByteArray& bytes) {
    // QSaveFile is not used: it reported success after a short write (file
    // size limit, full disk) and renamed the cut file over the old one.
    const QFileInfo destino(ruta);
    QTemporaryFile temporal(destino.absolutePath() + QStringLiteral("/.") + destino.fileName() +
                            QStringLiteral(".XXXXXX"));
    temporal.setAutoRemove(true);
    if (!temporal.open()) throw ErrorArchivo::de(ruta, temporal.errorString());
    qint64 escritos = 0;
    while (escritos < bytes.size()) {
        const qint64 n = temporal.write(bytes.constData() + escritos, bytes.size() - escritos);
        if (n <= 0) throw ErrorArchivo::de(ruta, temporal.errorString());
        escritos += n;
    }
    // Every byte must reach the file (a buffered write can still fail here)
    // and the disk before the rename makes it the file's content.
    if (!temporal.flush()) throw ErrorArchivo::de(ruta, temporal.errorString());
#ifdef Q_OS_UNIX
    if (::fsync(temporal.handle()) != 0)
        throw ErrorArchivo::de(ruta, QStringLiteral("fsync failed"));
#endif
    if (temporal.size() != bytes.size())
        throw ErrorArchivo::de(ruta, QStringLiteral("short write"));
    temporal.close();
    // QTemporaryFile creates the file readable by its owner only; stored files
    // keep the usual permissions of a new file.
    temporal.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
    std::error_code ec;
    // Replaces the old file in one step (rename(2); MoveFileEx with
    // replace on Windows).
    std::filesystem::rename(aRutaFs(temporal.fileName()), aRutaFs(ruta), ec);
    if (ec) throw ErrorArchivo::de(ruta, QString::fromStdString(ec.message()));
    temporal.setAutoRemove(false);
}

QByteArray leerArchivo(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) throw ErrorArchivo::de(ruta, archivo.errorString());
    QByteArray bytes = archivo.readAll();
    if (archivo.error() != QFileDevice::NoError)
        throw ErrorArchivo::de(ruta, archivo.errorString());
    return bytes;
}
