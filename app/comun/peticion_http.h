// One HTTP/1.1 request as the server layer hands it to its owner, and the
// answer the owner gives back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <optional>
#include <utility>
#include <vector>

struct PeticionHttp {
    QByteArray metodo;   // "GET", "POST", ...
    QByteArray destino;  // the request target as sent: path and query
    QByteArray ruta;     // the path part of the target, still percent-encoded
    // The path without its leading "/", split on "/", then each piece
    // percent-decoded. Empty pieces are kept: "/a//b/" gives "a", "", "b", "".
    QStringList segmentos;
    QUrlQuery consulta;
    // In arrival order; names in lower case, values as sent.
    std::vector<std::pair<QByteArray, QByteArray>> cabeceras;
    // The declared body length; none when the body is chunked or absent.
    std::optional<quint64> longitud;
    bool troceado = false;  // Transfer-Encoding: chunked
    bool mantener = true;   // the client keeps the connection for another request
    bool mejora = false;    // the head asks for a protocol upgrade (WebSocket)

    bool tieneCuerpo() const { return troceado || (longitud && *longitud > 0); }
    // Every value of the header `nombre` (matched without regard to case).
    QList<QByteArray> valores(QByteArrayView nombre) const;
    // The first value of the header, or none.
    std::optional<QByteArray> cabecera(QByteArrayView nombre) const;
    // The query parameter, fully decoded, or none when absent.
    std::optional<QString> parametro(const QString& nombre) const;
};

struct RespuestaHttp {
    int estado = 200;
    std::vector<std::pair<QByteArray, QByteArray>> cabeceras;
    QByteArray cuerpo;
    // Close the connection once the answer is written.
    bool cerrar = false;

    static RespuestaHttp vacia(int estado);
    // `tipo` is the Content-Type value.
    static RespuestaHttp con(int estado, const QByteArray& tipo, QByteArray cuerpo);
    static RespuestaHttp texto(int estado, const QString& texto);
    static RespuestaHttp json(int estado, QByteArray textoJson);
};

// The status line's reason phrase of the codes the servers use.
QByteArray razonHttp(int estado);
