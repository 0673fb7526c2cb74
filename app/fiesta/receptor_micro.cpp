/*
 * Lets one phone at a time feed the engine's external microphone through a WebSocket. abrir starts
 * the HTTP server and the discovery responder; atender checks each request and hands a good one to
 * ws_, whose signal brings the socket to aceptar. From then on its binary messages go to the
 * engine until the phone leaves, another takes its place or cerrar runs. The handlers compare
 * their socket with movil_, the current phone, so that a replaced one can neither write audio nor
 * switch the microphone off. saliendo_ holds the sockets asked to close whose end has not yet
 * come.
 */
#include "fiesta/receptor_micro.h"

#include <QHostInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <nlohmann/json.hpp>

#include "comun/errores.h"
#include "comun/respondedor_descubrimiento.h"
#include "comun/texto_limpio.h"
#include "l10n/idioma.h"

Q_LOGGING_CATEGORY(lcMicro, "velisto.micro")

namespace {
constexpr qsizetype maxNombre = 30;

// The engine's calls must not throw out of a socket's signal.
template <class F>
void vigilarMicro(F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        qCWarning(lcMicro, "engine call failed: %s", e.what());
    } catch (...) {
        qCWarning(lcMicro, "engine call failed");
    }
}

// An already finished future, for calls with nothing to wait for.
QFuture<void> hecho() {
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}
}  // namespace

// codigo_ reads its pauses from opciones_, the parameter having been moved from, so opciones_ must
// stay declared before codigo_ in the class.
ReceptorMicro::ReceptorMicro(MotorNucleo& nucleo, OpcionesMicro opciones, QObject* padre)
    : ReceptorRemoto(padre),
      nucleo_(nucleo),
      opciones_(std::move(opciones)),
      codigo_(opciones_.pausaInicial, opciones_.pausaMaxima),
      ws_(QStringLiteral("velisto"), QWebSocketServer::NonSecureMode) {
    connect(&ws_, &QWebSocketServer::newConnection, this, &ReceptorMicro::aceptar);
}

ReceptorMicro::~ReceptorMicro() {
    for (QWebSocket* s : saliendo_) s->abort();
    if (movil_) movil_->abort();
}

quint16 ReceptorMicro::puertoDescubrimiento() const {
    return udp_ ? udp_->puerto() : 0;
}

QFuture<void> ReceptorMicro::abrir() {
    if (http_) return hecho();
    auto http = std::make_unique<ServidorHttp>(opciones_.limites);
    if (!http->escuchar(opciones_.escucha, opciones_.puerto)) {
        // The failure travels in the future instead of being thrown here. http_ is still null, so
        // abrir can be tried again.
        QPromise<void> p;
        p.start();
        p.setException(std::make_exception_ptr(ErrorVelisto(http->textoError())));
        p.finish();
        return p.future();
    }
    http->ponerManejador([this](std::shared_ptr<IntercambioHttp> i) { atender(std::move(i)); });
    http_ = std::move(http);
    auto udp = std::make_unique<RespondedorDescubrimiento>(
        QStringLiteral("VELISTO-MICRO?"), [this] { return respuestaDescubrimiento(); });
    // Discovery is optional: if its port cannot be opened, udp_ stays null, puertoDescubrimiento
    // gives 0 and the receiver opens all the same.
    if (udp->abrir(opciones_.escucha, opciones_.puertoDescubrimiento)) udp_ = std::move(udp);
    Q_EMIT cambiado();
    return hecho();
}

QByteArray ReceptorMicro::respuestaDescubrimiento() const {
    nlohmann::ordered_json j;
    j["nombre"] =
        (opciones_.nombreEquipo.isEmpty() ? QHostInfo::localHostName() : opciones_.nombreEquipo)
            .toStdString();
    // The port comes from the running server rather than from the options. An answer looks like
    // {"nombre":"salon","puerto":8771}.
    j["puerto"] = puerto();
    return QByteArray::fromStdString(j.dump());
}

// Every check is made on the head before anything is upgraded; refusals
// have empty bodies.
void ReceptorMicro::atender(std::shared_ptr<IntercambioHttp> intercambio) {
    const PeticionServidor& p = intercambio->peticion();
    const bool websocket =
        p.mejora && p.metodo == "GET" &&
        p.cabecera("upgrade").value_or("").compare("websocket", Qt::CaseInsensitive) == 0;
    if (p.ruta != "/micro" || !websocket)
        return intercambio->responder(RespuestaServidor::vacia(404));
    // During a pause even the right code gets 403, and fallo is not called, so these attempts do
    // not add to the count.
    if (codigo_.enPausa()) return intercambio->responder(RespuestaServidor::vacia(403));
    const auto dado = p.parametro(QStringLiteral("codigo"));
    if (dado == codigo_.codigo() && p.parametro(QStringLiteral("tasa")) == QString::number(tasa)) {
        codigo_.acierto();
        if (!intercambio->entregarWebSocket(ws_))
            intercambio->responder(RespuestaServidor::vacia(400));
        return;
    }
    // Only a wrong code counts as a failure. The right code with another rate, such as 44100,
    // leaves the count alone and is answered with 400.
    if (dado != codigo_.codigo() && codigo_.fallo()) Q_EMIT cambiado();
    intercambio->responder(RespuestaServidor::vacia(dado == codigo_.codigo() ? 400 : 403));
}

void ReceptorMicro::aceptar() {
    // Several sockets may be waiting. With A and then B pending, A becomes the current phone and
    // is at once dismissed in favour of B.
    while (QWebSocket* s = ws_.nextPendingConnection()) {
        // The receiver takes over ownership from ws_; alTerminarMovil deletes the socket once it
        // has disconnected.
        s->setParent(this);
        s->setMaxAllowedIncomingMessageSize(opciones_.maxMensaje);
        s->setMaxAllowedIncomingFrameSize(opciones_.maxMensaje);
        // The new phone is the one at once: the old one's end must not
        // switch the microphone off, and only this one's audio is written.
        QWebSocket* viejo = movil_;
        movil_ = s;
        if (viejo) despedir(viejo, 4000, l10n::tr().otroMovilHaTomadoMicro());
        const QString nombre =
            QUrlQuery(s->requestUrl()).queryItemValue(QStringLiteral("nombre"), QUrl::FullyDecoded);
        const bool conNombre = QUrlQuery(s->requestUrl()).hasQueryItem(QStringLiteral("nombre"));
        // The default word stands in only for a missing parameter; a name sent empty is cleaned as
        // it is.
        nombreMovil_ = limpiarTexto(conNombre ? nombre : l10n::tr().movil(), maxNombre, false);
        connect(s, &QWebSocket::binaryMessageReceived, this, [this, s](const QByteArray& m) {
            // A sample takes two bytes, so an odd length cannot be whole samples. Unfit messages
            // are dropped entire, not cut: 19200 bytes pass, 19202 do not.
            if (s != movil_ || m.size() % 2 != 0 || m.size() > maxAudio) return;
            vigilarMicro([&] { nucleo_.escribirMicroExterno(m); });
        });
        connect(s, &QWebSocket::disconnected, this, [this, s] { alTerminarMovil(s); });
        vigilarMicro([&] { nucleo_.microExterno(true); });
        Q_EMIT cambiado();
    }
}

void ReceptorMicro::alTerminarMovil(QWebSocket* s) {
    // Runs for replaced phones too. For those movil_ is already another socket or null, so only
    // the clean-up up to the next check applies.
    saliendo_.erase(s);
    s->deleteLater();
    if (s != movil_) return;
    movil_ = nullptr;
    nombreMovil_.reset();
    vigilarMicro([&] { nucleo_.microExterno(false); });
    Q_EMIT cambiado();
}

// Closes a phone's WebSocket; one that does not answer within the bound is
// aborted. `luego` runs once it is gone.
void ReceptorMicro::despedir(QWebSocket* s, int codigo, const QString& motivo,
                             std::function<void()> luego) {
    saliendo_.insert(s);
    QPointer<QWebSocket> vigilado(s);
    if (luego) {
        // Both signals below can arrive for one socket. They share this function, and the exchange
        // empties it before it is called, so `luego` runs a single time.
        auto una = std::make_shared<std::function<void()>>(std::move(luego));
        connect(s, &QWebSocket::disconnected, this, [una] {
            if (*una) std::exchange(*una, nullptr)();
        });
        connect(s, &QObject::destroyed, this, [una] {
            if (*una) std::exchange(*una, nullptr)();
        });
    }
    s->close(static_cast<QWebSocketProtocol::CloseCode>(codigo), motivo);
    // The socket may be deleted before the timer fires, which the QPointer shows as null.
    QTimer::singleShot(opciones_.esperaCierre, this, [vigilado] {
        if (vigilado && vigilado->state() != QAbstractSocket::UnconnectedState) vigilado->abort();
    });
}

QFuture<void> ReceptorMicro::cerrar() {
    auto promesa = std::make_shared<QPromise<void>>();
    promesa->start();
    QFuture<void> futuro = promesa->future();
    // The part of closing that must wait until the current phone is gone.
    auto resto = [this, promesa] {
        movil_ = nullptr;
        nombreMovil_.reset();
        vigilarMicro([&] { nucleo_.microExterno(false); });
        udp_.reset();
        // Walks a copy because abort can emit disconnected at once, and alTerminarMovil then
        // erases the socket from saliendo_.
        for (QWebSocket* s : std::set<QWebSocket*>(saliendo_)) s->abort();
        if (http_) {
            http_->cerrar();
            // This may be running inside a socket's signal, so the server is deleted later from
            // the event loop, while http_ is null at once and escuchando already says false.
            http_.release()->deleteLater();
        }
        Q_EMIT cambiado();
        // Finished last, so that whoever waits on the future finds everything closed.
        promesa->finish();
    };
    if (QWebSocket* s = movil_) {
        movil_ = nullptr;  // its end must not notify on its own
        despedir(s, QWebSocketProtocol::CloseCodeNormal, QString(), resto);
    } else {
        resto();
    }
    return futuro;
}
