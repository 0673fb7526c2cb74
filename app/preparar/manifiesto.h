// The processing program's manifest ("velisto-procesado"): its version, its
// installed size and the archive parts to download, in installation order.
#pragma once

#include <QString>
#include <QUrl>
#include <vector>

#include "comun/archivo_json.h"

struct Parte {
    QString nombre;  // plain file name inside `descargas`
    QUrl url;        // absolute http/https address, after resolution
    QString sha256;  // lowercase hexadecimal
    qint64 bytes = 0;
};

struct Manifiesto {
    QString version;
    qint64 bytesInstalado = 0;
    std::vector<Parte> partes;

    // The sum of the parts' sizes.
    qint64 bytesDescarga() const;

    // Reads a decoded manifest; part addresses resolve against `base`, the
    // manifest's own address. Another "formato", a part name that is not a
    // plain file name (separators "/" and "\" on every platform, "." and
    // ".." refused) or an address that is not http/https after resolution
    // fail with ErrorDescarga (manifiestoNoEsProcesado), and so do sizes whose
    // sum (the parts' and the installed size) passes 2^62 bytes: a damaged
    // manifest; members of the wrong type fail with ErrorTipoDatos.
    static Manifiesto json(const Json& j, const QUrl& base);
};

// A plain file name: not empty, no folder separator of any platform, not "."
// or "..", no NUL.
bool nombreLlano(const QString& nombre);
