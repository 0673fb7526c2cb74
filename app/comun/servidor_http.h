// A small HTTP/1.1 server for requests from the home network: the party's
// page and the TV and phone servers run on it. One QTcpServer; each
// connection parses its requests with http_parser and answers them one at a
// time, in order. All of it runs on the thread that made the server (the
// application's event loop); nothing blocks.
//
// What an outside peer can make the server hold is bounded by `LimitesHttp`:
// a head is at most `maxCabecera` bytes and `maxCampos` header fields
// (431 and close), must arrive within `plazoCabecera`, a connection with no
// request in progress is closed after `inactividad`, and at most
// `maxConexiones` connections are open (further ones are closed at once).
// A body is read only when the owner asks for it, with the owner's cap.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include "comun/peticion_http.h"

class ConexionHttp;
class QWebSocketServer;

struct LimitesHttp {
    qsizetype maxCabecera = 16 * 1024;
    int maxCampos = 100;
    std::chrono::milliseconds plazoCabecera{10'000};
    std::chrono::milliseconds inactividad{30'000};
    int maxConexiones = 256;
};

// One request in progress, handed to the owner. The owner answers it once,
// now or later; until then the connection waits (later requests stay
// unread). When the connection is gone (peer closed, server stopped), every
// call does nothing and a body callback is never called.
class IntercambioHttp {
  public:
    enum class Cuerpo { leido, demasiadoGrande };
    ~IntercambioHttp();

    const PeticionHttp& peticion() const { return peticion_; }
    bool vivo() const;

    // Reads the body, at most `maximo` bytes. A declared length above it
    // answers `demasiadoGrande` at once, without reading; so does a body that
    // grows past it while arriving (chunked or not). `listo` runs on the
    // event loop, never inside this call. An unread or partly read body
    // makes the answer close the connection.
    void leerCuerpo(qsizetype maximo, std::function<void(Cuerpo, QByteArray)> listo);
    // Writes the answer with the server's common headers. Only the first
    // call counts.
    void responder(RespuestaHttp respuesta);
    // Hands the connection over to `servidor` for a WebSocket handshake: the
    // head is still unread in the socket, and the layer lets go of it. Only
    // for a request whose head asks for an upgrade; false otherwise (or when
    // the connection is gone).
    bool entregarWebSocket(QWebSocketServer& servidor);
    // The peer's address.
    QHostAddress origen() const;

  private:
    friend class ConexionHttp;
    IntercambioHttp(ConexionHttp* conexion, PeticionHttp peticion);
    QPointer<ConexionHttp> conexion_;
    PeticionHttp peticion_;
};

class ServidorHttp : public QObject {
    Q_OBJECT
  public:
    using Manejador = std::function<void(std::shared_ptr<IntercambioHttp>)>;

    explicit ServidorHttp(LimitesHttp limites = {}, QObject* padre = nullptr);
    ~ServidorHttp() override;

    // Headers put on every answer, the layer's own framing errors included.
    void ponerCabecerasComunes(std::vector<std::pair<QByteArray, QByteArray>> cabeceras);
    const std::vector<std::pair<QByteArray, QByteArray>>& cabecerasComunes() const {
        return comunes_;
    }
    // Called for every request whose head has arrived. Exceptions thrown by
    // it are logged and answered 500.
    void ponerManejador(Manejador manejador) { manejador_ = std::move(manejador); }

    // Binds and listens. Port 0 takes a free port. False, with `error` and
    // `textoError` telling why, when the address or port cannot be bound.
    bool escuchar(const QHostAddress& direccion, quint16 puerto);
    QAbstractSocket::SocketError error() const { return error_; }
    const QString& textoError() const { return textoError_; }
    bool escuchando() const { return servidor_.isListening(); }
    quint16 puerto() const { return servidor_.serverPort(); }
    // Stops listening and drops every connection at once.
    void cerrar();
    int conexiones() const { return static_cast<int>(conexiones_.size()); }

    const LimitesHttp& limites() const { return limites_; }

  private:
    friend class ConexionHttp;
    void nuevaConexion();
    void atender(std::shared_ptr<IntercambioHttp> intercambio);
    void olvidar(ConexionHttp* conexion);

    LimitesHttp limites_;
    QTcpServer servidor_;
    std::vector<std::pair<QByteArray, QByteArray>> comunes_;
    Manejador manejador_;
    std::set<ConexionHttp*> conexiones_;
    QAbstractSocket::SocketError error_ = QAbstractSocket::UnknownSocketError;
    QString textoError_;
};
