/*
 * Runs HTTP exchanges over QNetworkAccessManager, turning the reply's signals into headers, data
 * and a single end signal, each guarded by its own time limits. ClienteHttp checks and sends a
 * request, then wraps the reply in a PeticionHttp that it owns and tracks weakly. The in-memory
 * and to-file transfers are built on those same signals and settle a future when the exchange
 * ends. A failure's reason is recorded before the reply is aborted, because the abort can run the
 * end handlers before it returns.
 */
#include "comun/cliente_http.h"

#include <QBuffer>
#include <QFile>
#include <QHttpMultiPart>
#include <QIODevice>
#include <QNetworkReply>
#include <QtDebug>

#include "comun/futuro.h"

namespace {

using std::chrono::milliseconds;

// A zero limit leaves the timer unstarted. Starting a running timer restarts its count, which is
// how each chunk renews the gap limit.
void armar(QTimer& t, milliseconds plazo) {
    if (plazo.count() > 0) t.start(plazo);
}

// Other 3xx statuses, such as 304, are left out: they are answers in themselves and lead to no new
// address.
bool esRedireccion(int estado) {
    return estado == 301 || estado == 302 || estado == 303 || estado == 307 || estado == 308;
}

}  // namespace

ErrorHttp::ErrorHttp(FalloHttp tipo, const QString& detalle)
    : std::runtime_error(detalle.toStdString()), tipo_(tipo), detalle_(detalle) {}

ErrorBajada::ErrorBajada(Motivo motivo, int estado, const QString& detalle,
                         std::optional<ErrorHttp> http)
    : std::runtime_error(detalle.toStdString()),
      motivo_(motivo),
      estado_(estado),
      detalle_(detalle),
      http_(std::move(http)) {}

// Sets up one of two timer sequences. With a body, the chunk limit guards the upload and the
// header limit starts once the last byte is handed over; without one, the header limit starts at
// once. The total limit runs from here in both cases.
PeticionHttp::PeticionHttp(QNetworkReply* respuesta, const LimitesHttp& limites, bool conCuerpo,
                           QObject* padre)
    : QObject(padre), respuesta_(respuesta), limites_(limites) {
    // The reply becomes a child, so it lives exactly as long as the exchange unless something
    // deletes it earlier, which the QPointer would show.
    respuesta->setParent(this);
    for (QTimer* t : {&plazoCabeceras_, &plazoTrozo_, &plazoTotal_}) t->setSingleShot(true);
    connect(&plazoCabeceras_, &QTimer::timeout, this, [this] {
        abortarPor(FalloHttp::cabeceras, QStringLiteral("no answer within the time limit"));
    });
    connect(&plazoTrozo_, &QTimer::timeout, this, [this] {
        abortarPor(FalloHttp::trozo, QStringLiteral("no data within the time limit"));
    });
    connect(&plazoTotal_, &QTimer::timeout, this,
            [this] { abortarPor(FalloHttp::total, QStringLiteral("the exchange took too long")); });

    connect(respuesta, &QNetworkReply::metaDataChanged, this, &PeticionHttp::alLlegarCabeceras);
    connect(respuesta, &QNetworkReply::readyRead, this, [this] {
        if (terminada_) return;
        // Body data may be announced before the headers were handled, so they are taken first:
        // listeners need the status before they read any data.
        if (!conCabeceras_) alLlegarCabeceras();
        armar(plazoTrozo_, limites_.trozo);
        Q_EMIT datos();
    });
    connect(respuesta, &QNetworkReply::finished, this, &PeticionHttp::alTerminarRespuesta);
    connect(respuesta, &QNetworkReply::redirected, this, [this](const QUrl& destino) {
        // Only under the user-verified rule (plain downloads): never to
        // another scheme than http/https, never from https down to http.
        const QUrl origen = respuesta_ ? respuesta_->url() : QUrl();
        if (!ClienteHttp::direccionValida(destino) ||
            (origen.scheme() == QLatin1String("https") &&
             destino.scheme() != QLatin1String("https"))) {
            abortarPor(FalloHttp::conexion, QStringLiteral("refused redirect"));
            return;
        }
        // Under the user-verified policy Qt holds the redirect until this signal is emitted. The
        // refused case above aborts instead of leaving the reply waiting.
        Q_EMIT respuesta_->redirectAllowed();
    });
    if (conCuerpo) {
        armar(plazoTrozo_, limites_.trozo);
        connect(respuesta, &QNetworkReply::uploadProgress, this,
                [this](qint64 enviado, qint64 total) {
                    // Once the headers are in, the chunk timer belongs to the answer's body, so a
                    // late upload report must not touch it.
                    if (terminada_ || conCabeceras_) return;
                    // For a 1000-byte body, a report of 400 renews the chunk limit and a report of
                    // 1000 hands over to the header limit. An unknown total (-1) or a total of
                    // zero keeps the chunk limit running.
                    if (total > 0 && enviado >= total) {
                        // The hand-over is over: from now on the answer's limit runs.
                        plazoTrozo_.stop();
                        // A repeated final report must not extend a header limit that is already
                        // counting.
                        if (!plazoCabeceras_.isActive()) armar(plazoCabeceras_, limites_.cabeceras);
                    } else {
                        armar(plazoTrozo_, limites_.trozo);
                    }
                });
    } else {
        armar(plazoCabeceras_, limites_.cabeceras);
    }
    armar(plazoTotal_, limites_.total);
}

PeticionHttp::~PeticionHttp() {
    if (respuesta_) {
        // Disconnecting comes first because abort() emits finished at once, which would call back
        // into an object being destroyed. An exchange deleted while running therefore emits no
        // fin.
        respuesta_->disconnect(this);
        respuesta_->abort();
    }
}

QByteArray PeticionHttp::cabecera(const QByteArray& nombre) const {
    return respuesta_ ? respuesta_->rawHeader(nombre) : QByteArray();
}

QUrl PeticionHttp::url() const {
    return respuesta_ ? respuesta_->url() : QUrl();
}

qint64 PeticionHttp::disponibles() const {
    return respuesta_ ? respuesta_->bytesAvailable() : 0;
}

QByteArray PeticionHttp::leer(qint64 maximo) {
    return respuesta_ ? respuesta_->read(maximo) : QByteArray();
}

QByteArray PeticionHttp::leerTodo() {
    return respuesta_ ? respuesta_->readAll() : QByteArray();
}

void PeticionHttp::abortar() {
    abortarPor(FalloHttp::cerrado, QStringLiteral("aborted"));
}

void PeticionHttp::abortarPor(FalloHttp motivo, const QString& detalle) {
    // The first reason wins: a timeout followed by a close is still reported as a timeout.
    if (terminada_ || motivo_) return;
    // Recorded before abort(): Qt reports every abort as OperationCanceledError.
    motivo_ = ErrorHttp(motivo, detalle);
    if (respuesta_ && respuesta_->isRunning()) {
        // This reaches alTerminarRespuesta, which finds the recorded reason and emits fin before
        // abort() returns. Callers must have their own state ready before they abort.
        respuesta_->abort();  // emits finished synchronously
    } else {
        // A reply that has finished or gone will not signal again, so the end is queued here. If
        // another path ends the exchange first, the guard in terminar drops this one.
        QMetaObject::invokeMethod(
            this, [this] { terminar(motivo_); }, Qt::QueuedConnection);
    }
}

// Reached from the metadata, data and finished signals, whichever comes first with a status. The
// flag ensures that cabeceras is emitted at most once.
void PeticionHttp::alLlegarCabeceras() {
    if (conCabeceras_ || terminada_ || !respuesta_) return;
    const QVariant atributo = respuesta_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!atributo.isValid()) return;
    const int estado = atributo.toInt();
    const auto regla = respuesta_->request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    const bool sigue = regla.isValid() && regla.toInt() != QNetworkRequest::ManualRedirectPolicy;
    // A redirect that Qt follows is not the answer yet.
    if (sigue && esRedireccion(estado) && respuesta_->hasRawHeader("Location")) return;
    conCabeceras_ = true;
    estado_ = estado;
    // The header limit has done its work; from here the gap between body chunks is what counts.
    plazoCabeceras_.stop();
    armar(plazoTrozo_, limites_.trozo);
    Q_EMIT cabeceras();
}

void PeticionHttp::alTerminarRespuesta() {
    if (terminada_) return;
    // A recorded reason outranks the reply's own error, which would only say that the operation
    // was cancelled.
    if (motivo_) {
        terminar(motivo_);
        return;
    }
    const QNetworkReply::NetworkError error = respuesta_->error();
    const QVariant atributo = respuesta_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error != QNetworkReply::NoError) {
        // Qt turns an HTTP error status into a content or server error; that
        // is an answer. Network, proxy and protocol failures are not.
        const bool esEstado = atributo.isValid() && atributo.toInt() > 0 &&
                              error >= QNetworkReply::ContentAccessDenied &&
                              error != QNetworkReply::ProtocolFailure;
        if (!esEstado) {
            terminar(ErrorHttp(FalloHttp::conexion, respuesta_->errorString()));
            return;
        }
    }
    // An answer may finish without the headers having been handled, for example when it has no
    // body, so they get a last chance here.
    if (!conCabeceras_) alLlegarCabeceras();
    if (!conCabeceras_) {
        terminar(ErrorHttp(FalloHttp::conexion, QStringLiteral("no HTTP answer")));
        return;
    }
    terminar(std::nullopt);
}

// The one place where an exchange ends. State and failure are set and the timers stopped before
// fin, so handlers see the final result, and the guard keeps fin to a single emission.
void PeticionHttp::terminar(std::optional<ErrorHttp> fallo) {
    if (terminada_) return;
    terminada_ = true;
    fallo_ = std::move(fallo);
    plazoCabeceras_.stop();
    plazoTrozo_.stop();
    plazoTotal_.stop();
    Q_EMIT fin();
}

ClienteHttp::ClienteHttp(LimitesHttp limites, QObject* padre) : QObject(padre), limites_(limites) {
    // Requests built elsewhere follow no redirect unless they ask to.
    red_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Qt's own transfer timeout stays off: our limits say why they fired.
    red_.setTransferTimeout(0);
}

ClienteHttp::~ClienteHttp() {
    // Running exchanges end here while the client can still receive their signals, so their
    // futures get a failure instead of staying pending.
    cerrar();
    // The exchanges hold replies of `red_`: they go before it does.
    qDeleteAll(findChildren<PeticionHttp*>(Qt::FindDirectChildrenOnly));
}

bool ClienteHttp::direccionValida(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QNetworkRequest ClienteHttp::peticion(const QUrl& url) {
    QNetworkRequest p(url);
    p.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::UserVerifiedRedirectPolicy);
    return p;
}

PeticionHttp* ClienteHttp::enviar(QNetworkRequest peticion, const QByteArray& verbo,
                                  QIODevice* cuerpo, std::optional<LimitesHttp> limites,
                                  Archivo archivo) {
    comprobar(peticion);
    if (archivo == Archivo::si) peticion.setRawHeader("Accept-Encoding", "identity");
    // Every verb but GET counts here, HEAD included, so a HEAD that meets a 302 gets that 302 as
    // its answer.
    if (cuerpo || verbo != "GET") {
        // A body or custom headers must not follow a redirect to another host.
        peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                              QNetworkRequest::ManualRedirectPolicy);
    }
    // A timeout set on the request itself would override the manager's, and its abort would come
    // without a recorded reason.
    peticion.setTransferTimeout(0);
    QNetworkReply* r = red_.sendCustomRequest(peticion, verbo, cuerpo);
    if (archivo == Archivo::si) {
        // Bounded buffering: the socket waits while the reader is behind.
        r->setReadBufferSize(2 * 1024 * 1024);
    }
    return registrar(r, limites.value_or(limites_), cuerpo != nullptr);
}

PeticionHttp* ClienteHttp::enviar(QNetworkRequest peticion, QHttpMultiPart* formulario,
                                  std::optional<LimitesHttp> limites) {
    comprobar(peticion);
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);
    peticion.setTransferTimeout(0);
    return registrar(red_.post(peticion, formulario), limites.value_or(limites_), true);
}

void ClienteHttp::comprobar(const QNetworkRequest& peticion) const {
    // Checked before the address, so a closed client always reports cerrado, even for a bad
    // address.
    if (cerrado_) throw ErrorHttp(FalloHttp::cerrado, QStringLiteral("the client is closed"));
    if (!direccionValida(peticion.url()))
        throw ErrorHttp(FalloHttp::direccion,
                        QStringLiteral("refused address: ") + peticion.url().toDisplayString());
}

PeticionHttp* ClienteHttp::registrar(QNetworkReply* r, const LimitesHttp& limites, bool conCuerpo) {
    auto* p = new PeticionHttp(r, limites, conCuerpo, this);
    // The list holds weak pointers and is pruned on each new exchange, so deleted ones don't pile
    // up in a long-lived client.
    std::erase_if(vivas_, [](const QPointer<PeticionHttp>& v) { return v.isNull(); });
    vivas_.emplace_back(p);
    return p;
}

QFuture<RespuestaHttp> ClienteHttp::pedir(QNetworkRequest peticion, const QByteArray& verbo,
                                          const QByteArray& cuerpo,
                                          std::optional<LimitesHttp> limites, qint64 maximo) {
    auto promesa = futuro::promesa<RespuestaHttp>();
    QIODevice* dispositivo = nullptr;
    std::unique_ptr<QBuffer> buffer;
    PeticionHttp* p = nullptr;
    try {
        // Null and empty differ: a null body with GET sends none, while an empty but non-null one
        // is sent as a body and so also turns redirects off. POST and PUT get a body device even
        // when it is null.
        if (!cuerpo.isNull() || verbo == "POST" || verbo == "PUT") {
            buffer = std::make_unique<QBuffer>();
            buffer->setData(cuerpo);
            buffer->open(QIODevice::ReadOnly);
            dispositivo = buffer.get();
        }
        p = enviar(std::move(peticion), verbo, dispositivo, limites);
    } catch (...) {
        // A refused address or closed client ends up in the future, so callers have a single
        // failure path; bajar throws these instead.
        futuro::fallar(*promesa, std::current_exception());
        return promesa->future();
    }
    // The exchange now owns the buffer, which must last as long as the reply reads from it. Had
    // enviar thrown, the unique_ptr would have freed it.
    if (buffer) buffer.release()->setParent(p);
    auto respuesta = std::make_shared<RespuestaHttp>();
    connect(p, &PeticionHttp::datos, p, [p, respuesta, maximo] {
        respuesta->cuerpo += p->leerTodo();
        // The size is tested after appending, so memory can pass the cap by one read. The abort
        // makes fin fail the future, and the partial body is never delivered.
        if (respuesta->cuerpo.size() > maximo)
            p->abortarPor(FalloHttp::conexion, QStringLiteral("answer too large"));
    });
    connect(p, &PeticionHttp::fin, p, [p, respuesta, promesa] {
        // The exchange is still emitting fin, so it can't be deleted directly; deleteLater waits
        // for the event loop.
        p->deleteLater();
        if (p->fallo()) {
            futuro::fallar(*promesa, std::make_exception_ptr(*p->fallo()));
            return;
        }
        // Picks up bytes that arrived without a data signal of their own before the answer is
        // handed over.
        respuesta->cuerpo += p->leerTodo();
        respuesta->estado = p->estado();
        respuesta->url = p->url();
        respuesta->tipo = p->cabecera("Content-Type");
        promesa->addResult(std::move(*respuesta));
        promesa->finish();
    });
    return promesa->future();
}

QFuture<qint64> ClienteHttp::bajar(QNetworkRequest peticion, const QString& ruta, qint64 maximo,
                                   std::optional<LimitesHttp> limites) {
    PeticionHttp* p = enviar(std::move(peticion), "GET", nullptr, limites, Archivo::si);
    auto promesa = futuro::promesa<qint64>();
    // Shared by the handlers below, so the file and counters outlive this call and last until the
    // final handler is gone.
    struct Estado {
        QFile archivo;
        qint64 escritos = 0;
        std::optional<qint64> anunciado;
        std::optional<ErrorBajada> fallo;
    };
    auto e = std::make_shared<Estado>();
    e->archivo.setFileName(ruta);
    auto fallar = [p, e](ErrorBajada fallo) {
        // Must be stored before abortar, which may run the fin handler at once: that handler would
        // otherwise see only a closed exchange and report a network failure.
        if (!e->fallo) e->fallo = std::move(fallo);
        p->abortar();
    };
    auto excede = [p, maximo](qint64 bytes) {
        return ErrorBajada(
            ErrorBajada::Motivo::tamano, p->estado(),
            QStringLiteral("%1 bytes, more than the %2 allowed").arg(bytes).arg(maximo));
    };
    // Takes what has arrived; a body past the cap is cut before it is written.
    auto escribir = [p, e, maximo, fallar, excede] {
        if (e->fallo || !e->archivo.isOpen()) return;
        const QByteArray b = p->leerTodo();
        // With a cap of 100 and 90 bytes written, a chunk of 20 makes 110 and is refused whole.
        // Reaching exactly 100 is allowed.
        if (e->escritos + b.size() > maximo) return fallar(excede(e->escritos + b.size()));
        if (e->archivo.write(b) != b.size())
            return fallar(
                ErrorBajada(ErrorBajada::Motivo::archivo, p->estado(), e->archivo.errorString()));
        e->escritos += b.size();
    };
    connect(p, &PeticionHttp::cabeceras, p, [p, e, maximo, fallar, excede] {
        // Other success codes are refused too: a 206, for instance, carries only part of the file.
        if (p->estado() != 200)
            return fallar(ErrorBajada(ErrorBajada::Motivo::estado, p->estado(),
                                      QStringLiteral("status %1").arg(p->estado())));
        bool ok = false;
        const qint64 anunciado = p->cabecera("Content-Length").trimmed().toLongLong(&ok);
        // A missing, malformed or negative length leaves this empty, which skips both the early
        // refusal and the final length comparison.
        if (ok && anunciado >= 0) e->anunciado = anunciado;
        if (e->anunciado && *e->anunciado > maximo) return fallar(excede(*e->anunciado));
        if (!e->archivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fallar(
                ErrorBajada(ErrorBajada::Motivo::archivo, p->estado(), e->archivo.errorString()));
    });
    connect(p, &PeticionHttp::datos, p, escribir);
    connect(p, &PeticionHttp::fin, this, [p, e, promesa, escribir] {
        p->deleteLater();
        // A failure found by our own checks stays: the abort it caused also sets the exchange's
        // failure, which must not replace it.
        if (!e->fallo && p->fallo())
            e->fallo = ErrorBajada(ErrorBajada::Motivo::red, p->estado(), p->fallo()->detalle(),
                                   *p->fallo());
        // Writes what is left before the checks below, which run in order and stop mattering once
        // one has failed. An empty 200 answer passes them with a file of zero bytes, unless a
        // length was declared.
        if (!e->fallo) escribir();
        if (!e->fallo && !e->archivo.isOpen())
            e->fallo =
                ErrorBajada(ErrorBajada::Motivo::archivo, p->estado(), QStringLiteral("no body"));
        // QFile buffers its writes, so a full disk may show only at this flush, before success is
        // reported.
        if (!e->fallo && !e->archivo.flush())
            e->fallo =
                ErrorBajada(ErrorBajada::Motivo::archivo, p->estado(), e->archivo.errorString());
        // A declared 100 with 80 received fails as "80 of 100 bytes".
        if (!e->fallo && e->anunciado && e->escritos != *e->anunciado)
            e->fallo =
                ErrorBajada(ErrorBajada::Motivo::tamano, p->estado(),
                            QStringLiteral("%1 of %2 bytes").arg(e->escritos).arg(*e->anunciado));
        e->archivo.close();
        // The future is settled last, after the file is closed or removed, so a continuation can
        // use the path at once.
        if (e->fallo) {
            e->archivo.remove();
            return futuro::fallar(*promesa, std::make_exception_ptr(*e->fallo));
        }
        promesa->addResult(e->escritos);
        promesa->finish();
    });
    return promesa->future();
}

void ClienteHttp::cerrar() {
    // Set before the loop, so a fin handler that tries to send again is refused instead of
    // starting an exchange during shut-down.
    cerrado_ = true;
    // The loop runs over a copy because aborting can call outside handlers. If one of them deletes
    // another exchange, its QPointer is null and it is skipped.
    const auto vivas = vivas_;
    for (const auto& p : vivas) {
        if (p) p->abortar();
    }
}
