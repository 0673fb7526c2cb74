/*
 * Looks up headers and query parameters of a parsed request and builds the common kinds of answer.
 * Header lookups scan the list in arrival order; texto and json both go through con, which sets
 * the status, type and body. Neither con nor vacia adds a length header.
 */
#include "comun/peticion_http.h"

QList<QByteArray> PeticionHttp::valores(QByteArrayView nombre) const {
    QList<QByteArray> lista;
    // A repeated header gives one element per occurrence and an absent one an empty list; a value
    // holding commas is not split.
    for (const auto& [n, v] : cabeceras)
        if (nombre.compare(n, Qt::CaseInsensitive) == 0) lista.append(v);
    return lista;
}

std::optional<QByteArray> PeticionHttp::cabecera(QByteArrayView nombre) const {
    for (const auto& [n, v] : cabeceras)
        if (nombre.compare(n, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

std::optional<QString> PeticionHttp::parametro(const QString& nombre) const {
    // Tells an absent parameter from an empty one: with "?a=", asking for a gives "" and asking
    // for b gives none.
    if (!consulta.hasQueryItem(nombre)) return std::nullopt;
    // FullyDecoded turns %20 into a space but leaves "+" as it is.
    return consulta.queryItemValue(nombre, QUrl::FullyDecoded);
}

RespuestaHttp RespuestaHttp::vacia(int estado) {
    RespuestaHttp r;
    r.estado = estado;
    return r;
}

RespuestaHttp RespuestaHttp::con(int estado, const QByteArray& tipo, QByteArray cuerpo) {
    RespuestaHttp r;
    r.estado = estado;
    r.cabeceras.emplace_back("Content-Type", tipo);
    r.cuerpo = std::move(cuerpo);
    return r;
}

RespuestaHttp RespuestaHttp::texto(int estado, const QString& texto) {
    return con(estado, "text/plain; charset=utf-8", texto.toUtf8());
}

RespuestaHttp RespuestaHttp::json(int estado, QByteArray textoJson) {
    return con(estado, "application/json; charset=utf-8", std::move(textoJson));
}

QByteArray razonHttp(int estado) {
    switch (estado) {
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            // Codes missing from the table still get a phrase: 418 gives "Unknown".
            return "Unknown";
    }
}
