// Digests of whole files, streamed (memory does not grow with the file), by
// OpenSSL's libcrypto: several times faster than QCryptographicHash here,
// which matters for program parts of gigabytes.
//
// Thread: any. Each call opens its own file handle, so the functions can run
// on a worker (see `sha256DeArchivoEnSegundoPlano`) while the UI thread keeps
// another handle to the same file.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

struct ResumenArchivo {
    qint64 bytes = 0;
    QString sha256;  // 64 lowercase hexadecimal digits
    QString md5;     // standard base64, 24 characters
};

// SHA-256 of the file as lowercase hexadecimal. Throws ErrorArchivo when the
// file cannot be opened or read.
QString sha256DeArchivo(const QString& ruta);

// SHA-256 and MD5 of the file in one read. Throws ErrorArchivo.
ResumenArchivo resumenDeArchivo(const QString& ruta);

// `sha256DeArchivo` on a worker of Qt's global thread pool; the future
// carries the ErrorArchivo on failure.
QFuture<QString> sha256DeArchivoEnSegundoPlano(const QString& ruta);
QFuture<ResumenArchivo> resumenDeArchivoEnSegundoPlano(const QString& ruta);
