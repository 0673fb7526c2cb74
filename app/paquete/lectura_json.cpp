/*
 * Typed access to parsed JSON: a reader finds the value, tests its type and either answers it or
 * raises ErrorTipoDatos naming the place and the type expected. The exception is the boolean
 * reader, which answers false instead of raising.
 */
#include "paquete/lectura_json.h"

#include <limits>

#include "comun/errores.h"

namespace lectura {
namespace {

// A null `clave` means the value at `donde` itself is wrong. With "manifest.json", "titulo" and "a
// text" the message is "manifest.json.titulo: a text expected".
[[noreturn]] void falla(const QString& donde, const char* clave, const char* tipo) {
    const QString lugar = clave ? donde + QStringLiteral(".") + QString::fromUtf8(clave) : donde;
    throw ErrorTipoDatos(QStringLiteral("%1: %2 expected").arg(lugar, QLatin1String(tipo)));
}

// `tipo` serves only the message for an absent key; the caller tests the type. The reference
// points into `o`, which must outlive it.
const Json& miembro(const Json& o, const char* clave, const QString& donde, const char* tipo) {
    objeto(o, donde);
    auto it = o.find(clave);
    if (it == o.end()) falla(donde, clave, tipo);
    return *it;
}

}  // namespace

const Json& objeto(const Json& valor, const QString& donde) {
    if (!valor.is_object()) falla(donde, nullptr, "an object");
    return valor;
}

const Json& miembroObjeto(const Json& o, const char* clave, const QString& donde) {
    const Json& v = miembro(o, clave, donde, "an object");
    if (!v.is_object()) falla(donde, clave, "an object");
    return v;
}

const Json& miembroArreglo(const Json& o, const char* clave, const QString& donde) {
    const Json& v = miembro(o, clave, donde, "an array");
    if (!v.is_array()) falla(donde, clave, "an array");
    return v;
}

double numero(const Json& o, const char* clave, const QString& donde) {
    const Json& v = miembro(o, clave, donde, "a number");
    if (!v.is_number()) falla(donde, clave, "a number");
    // Integers pass too and are converted, exactly up to 2^53.
    return v.get<double>();
}

QString texto(const Json& o, const char* clave, const QString& donde) {
    const Json& v = miembro(o, clave, donde, "a text");
    if (!v.is_string()) falla(donde, clave, "a text");
    return QString::fromStdString(v.get_ref<const std::string&>());
}

bool verdadero(const Json& o, const char* clave) {
    if (!o.is_object()) return false;
    auto it = o.find(clave);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Goes by the stored type, so 1.0 is refused although its value is whole.
std::int64_t entero(const Json& valor, const QString& donde) {
    if (!valor.is_number_integer()) falla(donde, nullptr, "an integer");
    // 9223372036854775807 passes; one more would turn negative in the conversion below.
    if (valor.is_number_unsigned() &&
        valor.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        falla(donde, nullptr, "a 64-bit integer");
    return valor.get<std::int64_t>();
}

}  // namespace lectura
