/*
 * Accepts TCP connections, wraps each admitted one in a ConexionHttp and passes requests to the
 * owner's handler. conexiones_ holds the open connections and porOrigen_ counts them by peer
 * address; nuevaConexion raises both and olvidar lowers both, so they must change together.
 * IntercambioHttp is the handler's view of one request and can still be called, without effect,
 * after its connection has gone.
 */
#include "comun/servidor_http.h"

#include <QLoggingCategory>
#include <QTcpSocket>

#include "comun/conexion_http.h"

Q_LOGGING_CATEGORY(lcRed, "velisto.red")

IntercambioHttp::IntercambioHttp(ConexionHttp* conexion, PeticionServidor peticion)
    : conexion_(conexion), peticion_(std::move(peticion)) {}

IntercambioHttp::~IntercambioHttp() = default;

bool IntercambioHttp::vivo() const {
    return !conexion_.isNull();
}

void IntercambioHttp::leerCuerpo(qsizetype maximo, std::function<void(Cuerpo, QByteArray)> listo) {
    // With the connection gone, listo is dropped without being called.
    if (conexion_) conexion_->leerCuerpo(maximo, std::move(listo));
}

void IntercambioHttp::responder(RespuestaServidor respuesta) {
    if (conexion_) conexion_->responder(std::move(respuesta));
}

bool IntercambioHttp::entregarWebSocket(QWebSocketServer& servidor) {
    return conexion_ && conexion_->entregarWebSocket(servidor);
}

QHostAddress IntercambioHttp::origen() const {
    return conexion_ ? conexion_->origen() : QHostAddress();
}

ServidorHttp::ServidorHttp(LimitesServidor limites, QObject* padre)
    : QObject(padre), limites_(limites) {
    // Connections beyond the cap are closed as they come; the backlog of
    // the listening socket is the system's.
    connect(&servidor_, &QTcpServer::newConnection, this, &ServidorHttp::nuevaConexion);
}

ServidorHttp::~ServidorHttp() {
    // The connections are children and go with this object; they must not
    // call back into a half-destroyed server.
    for (ConexionHttp* c : conexiones_) c->disconnect(this);
    conexiones_.clear();
    porOrigen_.clear();
}

void ServidorHttp::ponerCabecerasComunes(std::vector<std::pair<QByteArray, QByteArray>> cabeceras) {
    comunes_ = std::move(cabeceras);
}

bool ServidorHttp::escuchar(const QHostAddress& direccion, quint16 puerto) {
    // While listening, a further call succeeds without looking at its arguments, so the first
    // address and port stay.
    if (servidor_.isListening()) return true;
    if (servidor_.listen(direccion, puerto)) return true;
    error_ = servidor_.serverError();
    textoError_ = servidor_.errorString();
    return false;
}

void ServidorHttp::cerrar() {
    servidor_.close();
    // Iterates over a copy, so an olvidar during soltar can erase from conexiones_ without
    // breaking the loop. One that comes after the clear finds nothing and returns.
    const auto todas = conexiones_;
    for (ConexionHttp* c : todas) c->soltar();
    conexiones_.clear();
    porOrigen_.clear();
}

qint64 ServidorHttp::sinLeer() const {
    qint64 n = 0;
    for (const ConexionHttp* c : conexiones_) n += c->sinLeer();
    return n;
}

void ServidorHttp::nuevaConexion() {
    while (QTcpSocket* socket = servidor_.nextPendingConnection()) {
        // The total is checked before porOrigen_ is touched, so a refusal here leaves no entry for
        // the address.
        if (static_cast<int>(conexiones_.size()) >= limites_.maxConexiones) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const QHostAddress origen = socket->peerAddress();
        // A new address starts at 0 here. With maxPorOrigen 2, the third simultaneous connection
        // from one address is aborted.
        int& deOrigen = porOrigen_[origen];
        if (deOrigen >= limites_.maxPorOrigen) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++deOrigen;
        conexiones_.insert(new ConexionHttp(socket, origen, *this));
    }
}

void ServidorHttp::olvidar(ConexionHttp* conexion) {
    // A repeated call stops here, so each connection is counted down once.
    if (conexiones_.erase(conexion) == 0) return;
    const auto i = porOrigen_.find(conexion->origen());
    // Removing the entry at zero keeps the map from growing with every address that ever
    // connected.
    if (i != porOrigen_.end() && --*i <= 0) porOrigen_.erase(i);
}

void ServidorHttp::atender(std::shared_ptr<IntercambioHttp> intercambio) {
    if (!manejador_) return intercambio->responder(RespuestaServidor::vacia(404));
    try {
        // The handler shares ownership of the exchange and may keep it to answer later; an
        // exception it throws becomes a 500 instead of reaching the caller.
        manejador_(intercambio);
    } catch (const std::exception& e) {
        qCWarning(lcRed, "request handler failed: %s", e.what());
        intercambio->responder(RespuestaServidor::vacia(500));
    } catch (...) {
        qCWarning(lcRed, "request handler failed");
        intercambio->responder(RespuestaServidor::vacia(500));
    }
}
