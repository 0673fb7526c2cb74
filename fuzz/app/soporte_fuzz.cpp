/*
 * Each input overwrites a named file in one temporary folder, and a failed set-up or write aborts
 * instead of handing a reader the wrong bytes.
 */
#include "app/soporte_fuzz.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace fuzz {

const QString& carpeta() {
    static QTemporaryDir dir;
    // Stored once, so the returned reference stays valid between calls.
    static const QString ruta = [] {
        if (!dir.isValid()) std::abort();
        return dir.path();
    }();
    return ruta;
}

QString escribir(const QString& nombre, const uint8_t* datos, size_t n) {
    const QString ruta = carpeta() + QLatin1Char('/') + nombre;
    QFile f(ruta);
    // Truncation matters when names repeat: 4 bytes written after 10 leave a 4-byte file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (f.write(reinterpret_cast<const char*>(datos), static_cast<qint64>(n)) !=
        static_cast<qint64>(n))
        std::abort();
    // f closes on return, flushing its buffer before the caller opens the path.
    return ruta;
}

}  // namespace fuzz
