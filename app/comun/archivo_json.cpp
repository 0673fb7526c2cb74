#include "comun/archivo_json.h"

#include <algorithm>

#include "comun/errores.h"
#include "comun/escritura_atomica.h"

namespace {

// The deepest nesting of arrays and objects in JSON text, brackets inside
// strings not counted. One pass, no recursion.
int profundidad(const QByteArray& bytes) {
    int actual = 0, maxima = 0;
    bool enTexto = false, escapado = false;
    for (const char c : bytes) {
        if (enTexto) {
            if (escapado)
                escapado = false;
            else if (c == '\\')
                escapado = true;
            else if (c == '"')
                enTexto = false;
        } else if (c == '"') {
            enTexto = true;
        } else if (c == '[' || c == '{') {
            maxima = std::max(maxima, ++actual);
        } else if (c == ']' || c == '}') {
            --actual;
        }
    }
    return maxima;
}

void comprobarProfundidad(const QByteArray& bytes, const QString& ruta) {
    if (profundidad(bytes) > kMaxProfundidadJson)
        throw ErrorFormato(
            ruta + QStringLiteral(": nested deeper than %1 levels").arg(kMaxProfundidadJson));
}

[[noreturn]] void errorFormato(const QString& ruta, const Json::exception& e) {
    throw ErrorFormato(ruta + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

}  // namespace

Json leerJson(const QString& ruta, qint64 maximo) {
    return decodificarJson(leerArchivo(ruta, maximo), ruta);
}

Json decodificarJson(const QByteArray& bytes, const QString& ruta) {
    comprobarProfundidad(bytes, ruta);
    try {
        // The parser rejects ill-formed UTF-8 inside strings and any
        // non-ASCII byte outside them, so this also checks the encoding.
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& e) {
        // parse_error, and out_of_range for a number beyond a double
        // (1e999): both mean the file is not JSON this program can hold.
        errorFormato(ruta, e);
    }
}

void recorrerJson(const QByteArray& bytes, const QString& ruta, nlohmann::json_sax<Json>& sax) {
    comprobarProfundidad(bytes, ruta);
    try {
        Json::sax_parse(bytes.begin(), bytes.end(), &sax);
    } catch (const Json::exception& e) {
        errorFormato(ruta, e);
    }
}

QByteArray codificarJson(const Json& valor, int sangria) {
    // Strings come from QString or from a parsed file, so they are valid
    // UTF-8; replace anything else rather than throw while saving.
    const std::string texto = valor.dump(sangria, ' ', false, Json::error_handler_t::replace);
    return QByteArray(texto.data(), static_cast<qsizetype>(texto.size()));
}

void escribirJson(const QString& ruta, const Json& valor, int sangria) {
    escribirAtomicamente(ruta, codificarJson(valor, sangria));
}
