#include "comun/conexion_http.h"

#include <QWebSocketServer>

namespace {
// Answers go to the socket in slices of this size, the next one only when
// the socket's own buffer has drained below `reservaSalida`: a large body is
// never copied whole into the socket.
constexpr qsizetype trozoSalida = 64 * 1024;
constexpr qsizetype reservaSalida = 256 * 1024;
constexpr qsizetype trozoEntrada = 64 * 1024;

ConexionHttp& de(http_parser* p) {
    return *static_cast<ConexionHttp*>(p->data);
}
}  // namespace

const http_parser_settings ConexionHttp::ajustes_ = [] {
    http_parser_settings a{};
    a.on_url = &ConexionHttp::alUrl;
    a.on_header_field = &ConexionHttp::alCampo;
    a.on_header_value = &ConexionHttp::alValor;
    a.on_headers_complete = &ConexionHttp::alCabeceraCompleta;
    a.on_body = &ConexionHttp::alCuerpo;
    a.on_message_complete = &ConexionHttp::alMensajeCompleto;
    return a;
}();

ConexionHttp::ConexionHttp(QTcpSocket* socket, QHostAddress origen, ServidorHttp& servidor)
    : QObject(&servidor), socket_(socket), origen_(std::move(origen)), servidor_(servidor) {
    socket_->setParent(this);
    // Qt stops taking bytes from the system once this much waits unread, so
    // a peer that pipelines requests and never reads the answers stalls in
    // its own sending instead of filling this process's memory. The head is
    // peeked whole, so it must fit.
    socket_->setReadBufferSize(tope());
    // Answers go out in whole slices already; Nagle's wait would only hold
    // each answer's last segment for the peer's delayed acknowledgement.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    plazo_.setSingleShot(true);
    plazo_.setInterval(servidor.limites().plazoCabecera);
    inactividad_.setSingleShot(true);
    inactividad_.setInterval(servidor.limites().inactividad);
    connect(&plazo_, &QTimer::timeout, this, [this] {
        if (fase_ == Fase::cabecera) soltar();
    });
    // Also a peer that stops reading an answer for that long is dropped.
    connect(&inactividad_, &QTimer::timeout, this, [this] {
        if (fase_ != Fase::dueno) soltar();
    });
    connect(socket_, &QTcpSocket::readyRead, this, &ConexionHttp::alLeer);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (fase_ == Fase::escribiendo) inactividad_.start();
        escribirMas();
    });
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        fase_ = Fase::fin;
        servidor_.olvidar(this);
        deleteLater();
    });
    reiniciarParser();
    inactividad_.start();
    if (socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ConexionHttp::alLeer, Qt::QueuedConnection);
}

ConexionHttp::~ConexionHttp() {
    if (auto f = std::exchange(alTerminar_, nullptr)) f(false);
}

void ConexionHttp::soltar() {
    if (!socket_) return;
    fase_ = Fase::fin;
    plazo_.stop();
    inactividad_.stop();
    socket_->disconnect(this);
    socket_->abort();
    servidor_.olvidar(this);
    deleteLater();
}

void ConexionHttp::reiniciarParser() {
    http_parser_init(&parser_, HTTP_REQUEST);
    parser_.data = this;
    peticion_ = PeticionServidor{};
    campo_.clear();
    valor_.clear();
    enValor_ = false;
    campos_ = longitudes_ = transferencias_ = 0;
    excesoCampos_ = cabeceraLista_ = mensajeCompleto_ = false;
}

void ConexionHttp::alLeer() {
    switch (fase_) {
        case Fase::cabecera:
            leerCabecera();
            break;
        case Fase::cuerpo:
            leerMasCuerpo();
            break;
        default:
            break;  // later requests wait in the socket
    }
}

// The head is parsed afresh from the peeked bytes at every arrival (it is at
// most `maxCabecera` bytes), so nothing is taken from the socket before the
// owner has seen the head: a WebSocket handshake stays unread for the
// WebSocket server.
void ConexionHttp::leerCabecera() {
    const qint64 disponible = socket_->bytesAvailable();
    if (disponible <= 0) return;
    const qsizetype maximo = servidor_.limites().maxCabecera;
    const QByteArray datos = socket_->peek(std::min<qint64>(disponible, maximo + 1));
    inactividad_.stop();
    if (!plazo_.isActive()) plazo_.start();

    reiniciarParser();
    const size_t leidos = http_parser_execute(&parser_, &ajustes_, datos.constData(), datos.size());
    const auto error = HTTP_PARSER_ERRNO(&parser_);
    if (excesoCampos_) return fallar(431);
    if (error == HPE_PAUSED && cabeceraLista_) {
        if (static_cast<qsizetype>(leidos) > maximo) return fallar(431);
        if (longitudes_ > 1 || (longitudes_ > 0 && transferencias_ > 0)) return fallar(400);
        plazo_.stop();
        largoCabecera_ = static_cast<qsizetype>(leidos);
        cabeceraConsumida_ = false;
        respondido_ = false;
        fase_ = Fase::dueno;
        if (!peticion_.mejora) consumirCabecera();
        auto intercambio = std::shared_ptr<IntercambioHttp>(new IntercambioHttp(this, peticion_));
        servidor_.atender(std::move(intercambio));
        return;
    }
    if (error != HPE_OK) return fallar(400);
    if (datos.size() > maximo) fallar(431);
}

qint64 ConexionHttp::tope() const {
    return std::max(servidor_.limites().maxSinLeer, servidor_.limites().maxCabecera + 1);
}

// Qt stops reading from the system while its buffer is full and starts again
// only once the buffer is empty or its size is set: a peer whose pipeline
// left a partial request behind would otherwise wait for ever. Setting the
// size again starts the reading whenever there is room.
void ConexionHttp::tomar(qint64 bytes) {
    socket_->skip(bytes);
    socket_->setReadBufferSize(0);
    socket_->setReadBufferSize(tope());
}

void ConexionHttp::consumirCabecera() {
    if (cabeceraConsumida_) return;
    cabeceraConsumida_ = true;
    tomar(largoCabecera_);
}

void ConexionHttp::leerCuerpo(qsizetype maximo,
                              std::function<void(IntercambioHttp::Cuerpo, QByteArray)> listo) {
    if (fase_ != Fase::dueno || respondido_ || !listo) return;
    consumirCabecera();
    auto avisar = [this, listo](IntercambioHttp::Cuerpo c, QByteArray b) {
        QMetaObject::invokeMethod(
            this, [listo, c, b = std::move(b)] { listo(c, b); }, Qt::QueuedConnection);
    };
    if (!peticion_.tieneCuerpo()) return avisar(IntercambioHttp::Cuerpo::leido, {});
    if (peticion_.longitud && *peticion_.longitud > static_cast<quint64>(maximo))
        return avisar(IntercambioHttp::Cuerpo::demasiadoGrande, {});
    fase_ = Fase::cuerpo;
    maxCuerpo_ = maximo;
    cuerpo_.clear();
    excedido_ = false;
    alCuerpo_ = std::move(listo);
    inactividad_.start();
    QMetaObject::invokeMethod(this, &ConexionHttp::leerMasCuerpo, Qt::QueuedConnection);
}

void ConexionHttp::leerMasCuerpo() {
    while (fase_ == Fase::cuerpo) {
        const qint64 disponible = socket_->bytesAvailable();
        if (disponible <= 0) return;
        inactividad_.start();
        const QByteArray datos = socket_->peek(std::min<qint64>(disponible, trozoEntrada));
        http_parser_pause(&parser_, 0);
        const size_t leidos =
            http_parser_execute(&parser_, &ajustes_, datos.constData(), datos.size());
        tomar(static_cast<qint64>(leidos));
        const auto error = HTTP_PARSER_ERRNO(&parser_);
        if (excedido_ || (error == HPE_PAUSED && mensajeCompleto_)) {
            fase_ = Fase::dueno;
            inactividad_.stop();
            auto listo = std::move(alCuerpo_);
            alCuerpo_ = nullptr;
            if (excedido_) {
                cuerpo_.clear();
                listo(IntercambioHttp::Cuerpo::demasiadoGrande, {});
            } else {
                listo(IntercambioHttp::Cuerpo::leido, std::exchange(cuerpo_, {}));
            }
            return;
        }
        if (error != HPE_OK) return fallar(400);
    }
}

void ConexionHttp::responder(RespuestaServidor respuesta) {
    if ((fase_ != Fase::dueno && fase_ != Fase::cuerpo) || respondido_) return;
    consumirCabecera();
    // A body left (partly) unread would be taken for the next request.
    const bool cerrar = respuesta.cerrar || !peticion_.mantener || peticion_.mejora ||
                        (peticion_.tieneCuerpo() && !mensajeCompleto_);
    escribir(respuesta, cerrar);
}

void ConexionHttp::fallar(int estado) {
    RespuestaServidor r = RespuestaServidor::vacia(estado);
    escribir(r, true);
}

void ConexionHttp::escribir(const RespuestaServidor& respuesta, bool cerrar) {
    respondido_ = true;
    plazo_.stop();
    inactividad_.start();
    fase_ = Fase::escribiendo;
    cerrarAlFinal_ = cerrar;
    alCuerpo_ = nullptr;
    alTerminar_ = respuesta.alTerminar;

    QByteArray cabeza;
    cabeza.reserve(512);
    cabeza += "HTTP/1.1 " + QByteArray::number(respuesta.estado) + ' ' +
              razonHttp(respuesta.estado) + "\r\n";
    auto poner = [&cabeza](const QByteArray& n, const QByteArray& v) {
        cabeza += n + ": " + v + "\r\n";
    };
    for (const auto& [n, v] : servidor_.cabecerasComunes()) poner(n, v);
    for (const auto& [n, v] : respuesta.cabeceras) poner(n, v);
    poner("Content-Length", QByteArray::number(respuesta.cuerpo.size()));
    if (cerrar) poner("Connection", "close");
    cabeza += "\r\n";
    // A small body goes with its head in one write; a large one is sent from
    // the owner's bytes, shared and not copied.
    if (respuesta.cuerpo.size() <= trozoSalida) {
        cabeza += respuesta.cuerpo;
        cuerpoSalida_.clear();
    } else {
        cuerpoSalida_ = respuesta.cuerpo;
    }
    cabezaSalida_ = std::move(cabeza);
    enviado_ = 0;
    escribirMas();
}

void ConexionHttp::escribirMas() {
    // flush() may emit bytesWritten, which calls back here: the outer call
    // does the work.
    if (fase_ != Fase::escribiendo || !socket_ || enEscritura_) return;
    enEscritura_ = true;
    const qsizetype total = cabezaSalida_.size() + cuerpoSalida_.size();
    while (enviado_ < total && socket_->bytesToWrite() < reservaSalida) {
        const bool enCabeza = enviado_ < cabezaSalida_.size();
        const QByteArray& fuente = enCabeza ? cabezaSalida_ : cuerpoSalida_;
        const qsizetype desde = enCabeza ? enviado_ : enviado_ - cabezaSalida_.size();
        const qsizetype n = std::min(trozoSalida, fuente.size() - desde);
        const qint64 escritos = socket_->write(fuente.constData() + desde, n);
        if (escritos <= 0) {
            enEscritura_ = false;
            return soltar();
        }
        enviado_ += escritos;
        // Out now rather than at the next turn of the event loop.
        socket_->flush();
    }
    enEscritura_ = false;
    // Done when the socket's own buffer has drained too.
    if (fase_ == Fase::escribiendo && enviado_ == total && socket_->bytesToWrite() == 0)
        terminarPeticion();
}

void ConexionHttp::terminarPeticion() {
    cabezaSalida_.clear();
    cuerpoSalida_.clear();
    if (auto f = std::exchange(alTerminar_, nullptr)) f(true);
    if (cerrarAlFinal_) {
        fase_ = Fase::fin;
        inactividad_.start();           // bounds the wait for a peer that reads nothing
        socket_->disconnectFromHost();  // sends what is buffered first
        return;
    }
    // What is left of this request in the socket is the end of its head
    // (requests without a body); run it through the parser up to the end of
    // the message, so the next request starts clean.
    if (!mensajeCompleto_) {
        const QByteArray resto = socket_->peek(std::min<qint64>(socket_->bytesAvailable(), 4));
        http_parser_pause(&parser_, 0);
        const size_t leidos =
            http_parser_execute(&parser_, &ajustes_, resto.constData(), resto.size());
        tomar(static_cast<qint64>(leidos));
        if (!mensajeCompleto_) {
            fase_ = Fase::fin;
            socket_->disconnectFromHost();
            return;
        }
    }
    fase_ = Fase::cabecera;
    reiniciarParser();
    inactividad_.start();
    // Later (pipelined) requests are taken on the next turn of the loop, so
    // a long pipeline never nests calls.
    QMetaObject::invokeMethod(this, &ConexionHttp::siguientePeticion, Qt::QueuedConnection);
}

void ConexionHttp::siguientePeticion() {
    if (fase_ == Fase::cabecera) leerCabecera();
}

bool ConexionHttp::entregarWebSocket(QWebSocketServer& servidor) {
    if (fase_ != Fase::dueno || respondido_ || !peticion_.mejora || cabeceraConsumida_)
        return false;
    respondido_ = true;
    fase_ = Fase::fin;
    plazo_.stop();
    inactividad_.stop();
    QTcpSocket* socket = std::exchange(socket_, nullptr);
    socket->disconnect(this);
    socket->setParent(nullptr);
    // From here the WebSocket reads every frame as it arrives, within its
    // own frame and message caps.
    socket->setReadBufferSize(0);
    servidor_.olvidar(this);
    deleteLater();
    servidor.handleConnection(socket);
    return true;
}

int ConexionHttp::alUrl(http_parser* p, const char* d, size_t n) {
    de(p).peticion_.destino.append(d, static_cast<qsizetype>(n));
    return 0;
}

int ConexionHttp::alCampo(http_parser* p, const char* d, size_t n) {
    ConexionHttp& c = de(p);
    if (c.enValor_ || c.campos_ == 0) {
        if (c.enValor_) c.peticion_.cabeceras.emplace_back(c.campo_.toLower(), c.valor_);
        c.campo_.clear();
        c.valor_.clear();
        c.enValor_ = false;
        if (++c.campos_ > c.servidor_.limites().maxCampos) {
            c.excesoCampos_ = true;
            return 1;
        }
    }
    c.campo_.append(d, static_cast<qsizetype>(n));
    return 0;
}

int ConexionHttp::alValor(http_parser* p, const char* d, size_t n) {
    ConexionHttp& c = de(p);
    c.enValor_ = true;
    c.valor_.append(d, static_cast<qsizetype>(n));
    return 0;
}

int ConexionHttp::alCabeceraCompleta(http_parser* p) {
    ConexionHttp& c = de(p);
    PeticionServidor& r = c.peticion_;
    if (c.enValor_ || !c.campo_.isEmpty()) r.cabeceras.emplace_back(c.campo_.toLower(), c.valor_);
    for (const auto& [n, v] : r.cabeceras) {
        if (n == "content-length") ++c.longitudes_;
        if (n == "transfer-encoding") ++c.transferencias_;
    }
    r.metodo = http_method_str(static_cast<http_method>(p->method));
    const qsizetype q = r.destino.indexOf('?');
    r.ruta = q < 0 ? r.destino : r.destino.left(q);
    r.consulta = QUrlQuery(q < 0 ? QString() : QString::fromUtf8(r.destino.mid(q + 1)));
    const QByteArray sinBarra = r.ruta.startsWith('/') ? r.ruta.mid(1) : r.ruta;
    for (const QByteArray& trozo : sinBarra.split('/'))
        r.segmentos.append(QString::fromUtf8(QByteArray::fromPercentEncoding(trozo)));
    r.troceado = (p->flags & F_CHUNKED) != 0;
    if (!r.troceado && (p->flags & F_CONTENTLENGTH)) r.longitud = p->content_length;
    r.mantener = http_should_keep_alive(p) != 0;
    r.mejora = p->upgrade != 0;
    c.cabeceraLista_ = true;
    http_parser_pause(p, 1);
    return 0;
}

int ConexionHttp::alCuerpo(http_parser* p, const char* d, size_t n) {
    ConexionHttp& c = de(p);
    if (c.fase_ != Fase::cuerpo) return 0;
    if (c.cuerpo_.size() + static_cast<qsizetype>(n) > c.maxCuerpo_) {
        c.excedido_ = true;
        return 1;
    }
    c.cuerpo_.append(d, static_cast<qsizetype>(n));
    return 0;
}

int ConexionHttp::alMensajeCompleto(http_parser* p) {
    de(p).mensajeCompleto_ = true;
    http_parser_pause(p, 1);
    return 0;
}
