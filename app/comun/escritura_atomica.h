// Whole-file reads and writes of the application's stored files.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <initializer_list>

// Writes `bytes` to `ruta` through a temporary file in the same folder that is
// renamed over the old file only once it is complete and flushed to disk, so
// that a full disk or a crash never leaves a half-written or empty file in
// place of settings, lyrics or a manifest. Creates the file when absent.
// Raises ErrorArchivo (the old file then stays as it was). Any thread; two
// writes of one file must not overlap.
void escribirAtomicamente(const QString& ruta, const QByteArray& bytes);
// The same for a file made of `partes` one after the other, written without
// joining them first (a large file is not held twice in memory).
void escribirAtomicamente(const QString& ruta, std::initializer_list<QByteArrayView> partes);

// Caps of the stored files read whole, each well above any real file: they
// bound what a damaged or hostile file (a link to /dev/zero, a huge file) can
// make the application hold in memory.
inline constexpr qint64 kMaxJsonCancion = 64ll << 20;  // manifest, lyrics, melody
inline constexpr qint64 kMaxAjustes = 16ll << 20;      // ajustes.json
inline constexpr qint64 kMaxHistorial = 1024ll << 20;  // historial.json, ~3 M attempts

// The whole content of a regular file (links followed) of at most `maximo`
// bytes. Anything else (a named pipe, a device, a folder) is refused without
// being read, so that no stored path can block or exhaust the caller. Raises
// ErrorArchivo when it is missing, not a regular file, larger than `maximo`
// or unreadable. The default cap is that of a song's JSON files.
QByteArray leerArchivo(const QString& ruta, qint64 maximo = kMaxJsonCancion);

// Keeps a stored file that could not be read before it is first saved over:
// copied to `ruta`.bad (or .bad.2, .bad.3, ... when taken), so that the user
// or support can still recover its values. A path that is not a regular file
// (a pipe, a device) is moved aside instead, since copying it would block or
// never end. Answers the copy's path. Raises ErrorArchivo when it cannot be
// kept; the original then stays where it was.
QString apartarIlegible(const QString& ruta);
