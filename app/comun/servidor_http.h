// A small HTTP/1.1 server for requests from the home network: the party's
// page and the TV and phone servers run on it. One QTcpServer; each
// connection parses its requests with http_parser and answers them one at a
// time, in order. All of it runs on the thread that made the server (the
// application's event loop); nothing blocks.
//
// What an outside peer can make the server hold is bounded by `LimitesServidor`:
// a head is at most `maxCabecera` bytes and `maxCampos` header fields
// (431 and close), must arrive within `plazoCabecera`, a connection with no
// request in progress is closed after `inactividad`, at most `maxConexiones`
// connections are open and at most `maxPorOrigen` of them from one peer
// address (further ones are closed at once). A connection holds at most
// `maxSinLeer` bytes read from the peer and not yet taken: while a request
// is answered the rest of a pipeline waits in the system's buffers and the
// peer's sending stalls. A body is read only when the owner asks for it,
// with the owner's cap.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include "comun/peticion_servidor.h"

class ConexionHttp;
class QWebSocketServer;

struct LimitesServidor {
    qsizetype maxCabecera = 16 * 1024;
    int maxCampos = 100;
    std::chrono::milliseconds plazoCabecera{10'000};
    std::chrono::milliseconds inactividad{30'000};
    int maxConexiones = 256;
    // A phone's browser opens a handful of connections; one address must not
    // take every slot of `maxConexiones` from the other guests.
    int maxPorOrigen = 16;
    // Never below maxCabecera + 1, so that a head at the cap is seen whole.
    qsizetype maxSinLeer = 32 * 1024;
};

// One request in progress, handed to the owner. The owner answers it once,
// now or later; until then the connection waits (later requests stay
// unread). When the connection is gone (peer closed, server stopped), every
// call does nothing and a body callback is never called.
class IntercambioHttp {
  public:
    enum class Cuerpo { leido, demasiadoGrande };
    ~IntercambioHttp();

    const PeticionServidor& peticion() const { return peticion_; }
    bool vivo() const;

    // Reads the body, at most `maximo` bytes. A declared length above it
    // answers `demasiadoGrande` at once, without reading; so does a body that
    // grows past it while arriving (chunked or not). `listo` runs on the
    // event loop, never inside this call. An unread or partly read body
    // makes the answer close the connection.
    void leerCuerpo(qsizetype maximo, std::function<void(Cuerpo, QByteArray)> listo);
    // Writes the answer with the server's common headers. Only the first
    // call counts.
    void responder(RespuestaServidor respuesta);
    // Hands the connection over to `servidor` for a WebSocket handshake: the
    // head is still unread in the socket, and the layer lets go of it. Only
    // for a request whose head asks for an upgrade; false otherwise (or when
    // the connection is gone).
    bool entregarWebSocket(QWebSocketServer& servidor);
    // The peer's address.
    QHostAddress origen() const;

  private:
    friend class ConexionHttp;
    IntercambioHttp(ConexionHttp* conexion, PeticionServidor peticion);
    QPointer<ConexionHttp> conexion_;
    PeticionServidor peticion_;
};

class ServidorHttp : public QObject {
    Q_OBJECT
  public:
    using Manejador = std::function<void(std::shared_ptr<IntercambioHttp>)>;

    explicit ServidorHttp(LimitesServidor limites = {}, QObject* padre = nullptr);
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
    // Bytes read from the peers and not yet taken, over every connection.
    qint64 sinLeer() const;

    const LimitesServidor& limites() const { return limites_; }

  private:
    friend class ConexionHttp;
    void nuevaConexion();
    void atender(std::shared_ptr<IntercambioHttp> intercambio);
    void olvidar(ConexionHttp* conexion);

    LimitesServidor limites_;
    QTcpServer servidor_;
    std::vector<std::pair<QByteArray, QByteArray>> comunes_;
    Manejador manejador_;
    std::set<ConexionHttp*> conexiones_;
    QHash<QHostAddress, int> porOrigen_;  // open connections of each peer address
    QAbstractSocket::SocketError error_ = QAbstractSocket::UnknownSocketError;
    QString textoError_;
};
