// The resumable, SHA-256-verified download of one large file (program parts,
// installers).
#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>
#include <functional>

class ClienteHttp;

// Fetches `url` into `archivo` until it holds exactly `bytes` bytes whose
// SHA-256 is `sha256` (lowercase hexadecimal). A partial file left by an
// earlier call is resumed with a Range request; a damaged one is fetched
// whole once more. At most two attempts.
//
// - `cliente`: owned by the caller, who closes it after the call; its limits
//   are the waits for the answer's headers and between chunks.
// - `alAvanzar(n)`: the bytes in the destination so far; last with `bytes`.
// - `cancelado`: asked once per chunk; true ends the call with the message
//   of a cut connection, the partial file kept.
//
// The future fails with ErrorDescarga (messages for the user) or ErrorArchivo
// (the file system). A refused connection or a stall keeps the partial file;
// a digest mismatch deletes it. The body is streamed to disk and the digest
// computed on a worker with its own file handle: memory does not grow with
// the file and the UI thread never waits for it.
//
// UI thread; the caller keeps `cliente` alive until the future finishes.
QFuture<void> bajarArchivo(ClienteHttp& cliente, const QUrl& url, const QString& archivo,
                           qint64 bytes, const QString& sha256,
                           std::function<void(qint64)> alAvanzar,
                           std::function<bool()> cancelado = {});
