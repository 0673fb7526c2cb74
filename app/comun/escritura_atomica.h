// Whole-file reads and writes of the application's stored files.
#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` to `ruta` through a temporary file in the same folder that is
// renamed over the old file only once it is complete and flushed to disk, so
// that a full disk or a crash never leaves a half-written or empty file in
// place of settings, lyrics or a manifest. Creates the file when absent.
// Raises ErrorArchivo (the old file then stays as it was). UI thread.
void escribirAtomicamente(const QString& ruta, const QByteArray& bytes);

// The whole content of a file. Raises ErrorArchivo when it is missing or
// unreadable.
QByteArray leerArchivo(const QString& ruta);
