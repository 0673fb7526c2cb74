// The rules for paths that come from a song package or its manifest. They
// follow Windows path rules on every platform, so that a package is read the
// same wherever it is imported.
#pragma once

#include <QString>
#include <optional>

// Normalises the name of an archive entry or a manifest file name: both "/"
// and "\" separate, empty and "." segments are dropped and ".." removes the
// segment before it. Answers the relative path with "/" separators, or none
// when the name must not be used: absolute (a leading separator, a network
// path), with a drive prefix ("C:x", "C:\x"), leading out of the folder (it
// begins with ".."), or naming no file at all.
std::optional<QString> normalizarRutaPaquete(const QString& nombre);

// A plain folder name: not empty, no "/", "\", ":" or control character
// (NUL included), neither "." nor "..".
bool esNombreCarpetaSimple(const QString& nombre);
