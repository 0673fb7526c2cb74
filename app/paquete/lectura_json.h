// Strict reading of the JSON files of a song folder: a required value that is
// absent or of another JSON type raises ErrorTipoDatos naming where it was.
#pragma once

#include <QString>
#include <cstdint>

#include "comun/archivo_json.h"

namespace lectura {

// The object itself, required to be a JSON object.
const Json& objeto(const Json& valor, const QString& donde);
// A member that must be present and of the named kind.
const Json& miembroObjeto(const Json& o, const char* clave, const QString& donde);
const Json& miembroArreglo(const Json& o, const char* clave, const QString& donde);
// Any JSON number (1 or 1.0), held as a real.
double numero(const Json& o, const char* clave, const QString& donde);
QString texto(const Json& o, const char* clave, const QString& donde);
// True only when the member holds the JSON value true.
bool verdadero(const Json& o, const char* clave);
// A JSON integer (1.0 is refused) that fits 64 bits.
std::int64_t entero(const Json& valor, const QString& donde);

}  // namespace lectura
