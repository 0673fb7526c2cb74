// Small file helpers for the application's tests, in Qt's types: a fresh
// folder, and whole-file reads and writes for setting up and checking what
// the code under test stored.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "soporte/fixtures.h"

namespace velisto::prueba {

// A fresh, empty folder for one test, under the build tree.
inline QString carpetaTemporalQt(const char* prefijo) {
    return QString::fromStdString(carpetaTemporal(prefijo));
}

// The SHA-256 of `bytes` in lower-case hex, as manifests carry it.
inline QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The whole file; empty when it cannot be read (a missing file included).
inline QByteArray leerBytes(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `bytes` as the whole file, making its folder first; a file that
// cannot be opened fails the calling test.
inline void escribirBytes(const QString& ruta, const QByteArray& bytes = {}) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
    f.write(bytes);
}

}  // namespace velisto::prueba
