#include "comun/servidor_http.h"

#include <QLoggingCategory>
#include <QTcpSocket>

#include "comun/conexion_http.h"

Q_LOGGING_CATEGORY(lcRed, "velisto.red")

IntercambioHttp::IntercambioHttp(ConexionHttp* conexion, PeticionHttp peticion)
    : conexion_(conexion), peticion_(std::move(peticion)) {}

IntercambioHttp::~IntercambioHttp() = default;

bool IntercambioHttp::vivo() const {
    return !conexion_.isNull();
}

void IntercambioHttp::leerCuerpo(qsizetype maximo, std::function<void(Cuerpo, QByteArray)> listo) {
    if (conexion_) conexion_->leerCuerpo(maximo, std::move(listo));
}

void IntercambioHttp::responder(RespuestaHttp respuesta) {
    if (conexion_) conexion_->responder(std::move(respuesta));
}

bool IntercambioHttp::entregarWebSocket(QWebSocketServer& servidor) {
    return conexion_ && conexion_->entregarWebSocket(servidor);
}

QHostAddress IntercambioHttp::origen() const {
    return conexion_ ? conexion_->origen() : QHostAddress();
}

ServidorHttp::ServidorHttp(LimitesHttp limites, QObject* padre)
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
}

void ServidorHttp::ponerCabecerasComunes(std::vector<std::pair<QByteArray, QByteArray>> cabeceras) {
    comunes_ = std::move(cabeceras);
}

bool ServidorHttp::escuchar(const QHostAddress& direccion, quint16 puerto) {
    if (servidor_.isListening()) return true;
    if (servidor_.listen(direccion, puerto)) return true;
    error_ = servidor_.serverError();
    textoError_ = servidor_.errorString();
    return false;
}

void ServidorHttp::cerrar() {
    servidor_.close();
    const auto todas = conexiones_;
    for (ConexionHttp* c : todas) c->soltar();
    conexiones_.clear();
}

void ServidorHttp::nuevaConexion() {
    while (QTcpSocket* socket = servidor_.nextPendingConnection()) {
        if (static_cast<int>(conexiones_.size()) >= limites_.maxConexiones) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        conexiones_.insert(new ConexionHttp(socket, *this));
    }
}

void ServidorHttp::olvidar(ConexionHttp* conexion) {
    conexiones_.erase(conexion);
}

void ServidorHttp::atender(std::shared_ptr<IntercambioHttp> intercambio) {
    if (!manejador_) return intercambio->responder(RespuestaHttp::vacia(404));
    try {
        manejador_(intercambio);
    } catch (const std::exception& e) {
        qCWarning(lcRed, "request handler failed: %s", e.what());
        intercambio->responder(RespuestaHttp::vacia(500));
    } catch (...) {
        qCWarning(lcRed, "request handler failed");
        intercambio->responder(RespuestaHttp::vacia(500));
    }
}
