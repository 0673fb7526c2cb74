// What the application's fuzz targets share: a private folder for the files
// a reader can only take by path, and the one rule of every harness: the
// readers raise the application's typed errors (ErrorVelisto) and nothing
// else; any other exception escapes and is reported as a finding.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// A folder of this process, made once and removed at exit.
const QString& carpeta();

// Writes the input as the whole file `nombre` of carpeta() and answers its
// path.
QString escribir(const QString& nombre, const uint8_t* datos, size_t n);

inline QByteArray bytes(const uint8_t* datos, size_t n) {
    return QByteArray(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(n));
}

}  // namespace fuzz
