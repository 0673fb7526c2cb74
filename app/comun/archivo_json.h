// Stored JSON files. Every file of the data folder and of a song folder is
// read and written with nlohmann::ordered_json, which keeps the order of keys
// and tells an integer (1) from a real (1.0), as the files' readers elsewhere
// (the processing service, the TV app) expect.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include "comun/escritura_atomica.h"

using Json = nlohmann::ordered_json;

// Reads and decodes a JSON file of at most `maximo` bytes (see leerArchivo).
// Raises ErrorArchivo when it cannot be read, is not a regular file or is
// larger, and ErrorFormato when it is not valid UTF-8 JSON (see
// decodificarJson).
Json leerJson(const QString& ruta, qint64 maximo = kMaxJsonCancion);

// Nesting of arrays and objects allowed in a stored file, far beyond any the
// program writes: copying and encoding a value recurse once per level, so a
// file nested a million deep would overflow the stack.
inline constexpr int kMaxProfundidadJson = 512;

// Decodes JSON bytes; `origen` names them in the message of ErrorFormato,
// raised also for nesting deeper than kMaxProfundidadJson and for numbers
// beyond a double.
Json decodificarJson(const QByteArray& bytes, const QString& origen);

// Decodes JSON bytes as decodificarJson does, raising the same errors, but
// hands the parser's events to `sax` instead of building a value, so a reader
// can skip what it does not keep. Exceptions `sax` raises pass unchanged,
// except nlohmann's own, which become ErrorFormato as in decodificarJson.
void recorrerJson(const QByteArray& bytes, const QString& origen, nlohmann::json_sax<Json>& sax);

// Encodes `valor`: `sangria` < 0 gives the compact form (no whitespace
// between tokens), otherwise one member or element per line indented by
// `sangria` blanks, ": " after keys and no line break at the end.
QByteArray codificarJson(const Json& valor, int sangria);

// codificarJson, then escribirAtomicamente.
void escribirJson(const QString& ruta, const Json& valor, int sangria);
