#include "comun/archivo_json.h"

#include "comun/errores.h"
#include "comun/escritura_atomica.h"

Json leerJson(const QString& ruta, qint64 maximo) {
    return decodificarJson(leerArchivo(ruta, maximo), ruta);
}

Json decodificarJson(const QByteArray& bytes, const QString& ruta) {
    try {
        // The parser rejects ill-formed UTF-8 inside strings and any
        // non-ASCII byte outside them, so this also checks the encoding.
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::parse_error& e) {
        throw ErrorFormato(ruta + QStringLiteral(": ") + QString::fromUtf8(e.what()));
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
