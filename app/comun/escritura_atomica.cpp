#include "comun/escritura_atomica.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "comun/carpetas.h"
#include "comun/errores.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

void escribirAtomicamente(const QString& ruta, const QByteArray& bytes) {
    escribirAtomicamente(ruta, {QByteArrayView(bytes)});
}

void escribirAtomicamente(const QString& ruta, std::initializer_list<QByteArrayView> partes) {
    // QSaveFile is not used: it reported success after a short write (file
    // size limit, full disk) and renamed the cut file over the old one.
    const QFileInfo destino(ruta);
    QTemporaryFile temporal(destino.absolutePath() + QStringLiteral("/.") + destino.fileName() +
                            QStringLiteral(".XXXXXX"));
    temporal.setAutoRemove(true);
    if (!temporal.open()) throw ErrorArchivo::de(ruta, temporal.errorString());
    qint64 total = 0;
    for (const QByteArrayView parte : partes) {
        qint64 escritos = 0;
        while (escritos < parte.size()) {
            const qint64 n = temporal.write(parte.data() + escritos, parte.size() - escritos);
            if (n <= 0) throw ErrorArchivo::de(ruta, temporal.errorString());
            escritos += n;
        }
        total += escritos;
    }
    // Every byte must reach the file (a buffered write can still fail here)
    // and the disk before the rename makes it the file's content.
    if (!temporal.flush()) throw ErrorArchivo::de(ruta, temporal.errorString());
#ifdef Q_OS_UNIX
    if (::fsync(temporal.handle()) != 0)
        throw ErrorArchivo::de(ruta, QStringLiteral("fsync failed"));
#endif
    if (temporal.size() != total) throw ErrorArchivo::de(ruta, QStringLiteral("short write"));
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

QByteArray leerArchivo(const QString& ruta, qint64 maximo) {
    // A NUL would end the path early in the system call: another file.
    if (ruta.contains(QChar(0))) throw ErrorArchivo::de(ruta, QStringLiteral("invalid path"));
    QFile archivo;
#ifdef Q_OS_UNIX
    // Opened without blocking and tested on the open descriptor: a path
    // tested first and opened afterwards could have become a pipe, whose
    // open(2) waits for a writer for ever.
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw ErrorArchivo::de(ruta, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ErrorArchivo::de(ruta, QStringLiteral("not a regular file"));
    }
    if (!archivo.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ErrorArchivo::de(ruta, archivo.errorString());
    }
#else
    archivo.setFileName(ruta);
    if (!QFileInfo(ruta).isFile())
        throw ErrorArchivo::de(ruta, QStringLiteral("not a regular file"));
    if (!archivo.open(QIODevice::ReadOnly)) throw ErrorArchivo::de(ruta, archivo.errorString());
#endif
    // Read in pieces up to one byte past the cap, which tells a file at the
    // cap from a larger one even when its size changes while it is read.
    // (QIODevice::read(n) would allocate n bytes up front, whatever the
    // file's size.)
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(std::clamp<qint64>(archivo.size(), 0, maximo) + 1));
    constexpr qint64 kPieza = 1 << 16;
    for (;;) {
        const qint64 antes = bytes.size();
        const qint64 pedir = std::min(kPieza, maximo + 1 - antes);
        bytes.resize(static_cast<qsizetype>(antes + pedir));
        const qint64 leidos = archivo.read(bytes.data() + antes, pedir);
        if (leidos < 0) throw ErrorArchivo::de(ruta, archivo.errorString());
        bytes.resize(static_cast<qsizetype>(antes + leidos));
        if (leidos == 0) break;
        if (bytes.size() > maximo) throw ErrorArchivo::de(ruta, QStringLiteral("file too large"));
    }
    return bytes;
}

QString apartarIlegible(const QString& ruta) {
    QString destino = ruta + QStringLiteral(".bad");
    for (int n = 2; QFileInfo::exists(destino) || QFileInfo(destino).isSymLink(); ++n) {
        destino = ruta + QStringLiteral(".bad.") + QString::number(n);
    }
    const QFileInfo origen(ruta);
    if (!origen.exists() && !origen.isSymLink()) return destino;
    std::error_code ec;
    if (origen.isFile() && origen.size() <= kMaxHistorial) {
        // Copied, not moved: if the save that follows fails, the original
        // stays in place.
        std::filesystem::copy_file(aRutaFs(ruta), aRutaFs(destino), ec);
    } else {
        std::filesystem::rename(aRutaFs(ruta), aRutaFs(destino), ec);
    }
    if (ec) throw ErrorArchivo::de(destino, QString::fromStdString(ec.message()));
    return destino;
}
