// The client half of `Procesador`: the service's requests and the reading of
// its answers.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

#include "comun/futuro.h"
#include "comun/registro_fallos.h"
#include "l10n/idioma.h"
#include "servicio/error_procesado.h"
#include "servicio/procesador.h"

namespace {

using futuroHttp::falloTerminado;
using futuroHttp::mapear;

// The body as text, decoded with the charset its Content-Type names (UTF-8
// when it names none or one Qt does not know).
QString textoCuerpo(const RespuestaHttp& r) {
    // Takes the charset name with or without quotes and stops at a quote, a semicolon or white
    // space: `text/plain; charset="latin1"` gives latin1.
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto m = charset.match(QString::fromLatin1(r.tipo));
    QStringDecoder d(m.hasMatch() ? m.captured(1).toLatin1().constData() : "UTF-8");
    if (!d.isValid()) d = QStringDecoder(QStringDecoder::Utf8);
    return d.decode(r.cuerpo);
}

// Parses the bytes in place, without a string copy, and turns the JSON library's exception into
// ErrorFormato. An empty body is no valid JSON, so it fails the same way.
Json parsear(const QByteArray& bytes) {
    try {
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::exception& e) {
        throw ErrorFormato(QString::fromUtf8(e.what()));
    }
}

// The service's answer: a JSON object for a status below 400, else its
// "detail" (whatever its type, in text form) or its whole body as the
// failure's message.
Json jsonDeRespuesta(const RespuestaHttp& r) {
    // A 3xx status also takes this branch, so it passes only when its body happens to be a JSON
    // object.
    if (r.estado < 400) {
        Json j = parsear(r.cuerpo);
        if (!j.is_object()) throw ErrorTipoDatos(QStringLiteral("the answer is not a JSON object"));
        return j;
    }
    const QString texto = textoCuerpo(r);
    // With the last argument false a bad body gives a discarded value instead of an exception. An
    // error page that is not JSON then falls through to the plain text below.
    const Json j = Json::parse(texto.toStdString(), nullptr, false);
    if (!j.is_discarded() && j.is_object() && j.contains("detail")) {
        const Json& d = j["detail"];
        // A text detail is used bare. Anything else is dumped as JSON: {"detail":[1,2]} gives the
        // message "[1,2]".
        throw ErrorProcesado(d.is_string() ? QString::fromStdString(d.get<std::string>())
                                           : QString::fromStdString(d.dump()));
    }
    throw ErrorProcesado(texto);
}

// A package or job id as one path segment: everything but letters, digits,
// '-', '_' and '.' percent-encoded ('/' included). QUrl turns "%2E" back
// into ".", so the dot segments "." and ".." (and an empty id) cannot be
// sent safely: they are refused.
QString segmento(const QString& id) {
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw ErrorTipoDatos(QStringLiteral("unusable id \"%1\"").arg(id));
    // The third argument forces '~' to be encoded too, which Qt would otherwise leave alone:
    // "a/b~" becomes "a%2Fb%7E".
    return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArray(), "~"));
}

// A failed package download as the service's client reports it: a status
// other than 200 with its code, the file system's failure, a package past
// the import's cap or short of its declared length as an incomplete
// download, and a failed exchange as the HTTP client's own error.
std::exception_ptr deBajada(std::exception_ptr e, const QString& ruta) {
    // Rethrowing is the way to learn the type inside an exception_ptr. Whatever is not an
    // ErrorBajada goes back unchanged through the last catch.
    try {
        std::rethrow_exception(e);
    } catch (const ErrorBajada& b) {
        switch (b.motivo()) {
            case ErrorBajada::Motivo::estado:
                return std::make_exception_ptr(
                    ErrorProcesado(l10n::tr().noPudoDescargarPaquete(b.estado())));
            case ErrorBajada::Motivo::archivo:
                return std::make_exception_ptr(ErrorArchivo::de(ruta, b.detalle()));
            case ErrorBajada::Motivo::tamano:
                return std::make_exception_ptr(
                    ErrorProcesado(l10n::tr().descargaLlegoIncompleta()));
            case ErrorBajada::Motivo::red:
                break;
        }
        // Reached only for a network failure. The inner HTTP error is copied out so that callers
        // see the same type as from other requests; without one the original failure stays.
        return b.http() ? std::make_exception_ptr(*b.http()) : e;
    } catch (...) {
        return e;
    }
}

}  // namespace

QString Procesador::nombreArchivo(const QString& paquete) {
    // Slashes and dots do not match, so an id cannot lead the path out of the target folder:
    // "../x" is saved as "paquete.velisto".
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return simple.match(paquete).hasMatch() ? paquete + QStringLiteral(".velisto")
                                            : QStringLiteral("paquete.velisto");
}

QByteArray Procesador::nombreEnFormulario(const QString& nombre) {
    // A quote or line break left as it is would end the quoted name or the header line early: a"b
    // becomes a%22b. '%' itself is not escaped, so the result cannot be decoded back with
    // certainty.
    QByteArray b = nombre.toUtf8();
    b.replace('"', "%22");
    b.replace('\r', "%0D");
    b.replace('\n', "%0A");
    return b;
}

QUrl Procesador::direccion(const QString& rutaCodificada, const QString& consulta) const {
    // Strict mode repairs nothing, so callers must pass a path that is already percent-encoded.
    // The port is read on each call, so a URL must not be kept across a restart that may choose
    // another port.
    QUrl u(QStringLiteral("http://127.0.0.1:%1").arg(puerto_) + rutaCodificada, QUrl::StrictMode);
    if (!consulta.isEmpty()) u.setQuery(consulta, QUrl::StrictMode);
    return u;
}

QNetworkRequest Procesador::peticion(const QUrl& url) const {
    QNetworkRequest p(url);
    p.setRawHeader("X-Clave", clave_.toLatin1());
    // The key must not travel to whatever a redirect names.
    p.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return p;
}

LimitesHttp Procesador::limites() const {
    // The inactivity limit fills the first two fields and the third stays zero, while `estado`
    // sets all three to bound the whole request.
    return LimitesHttp{opciones_.inactividad, opciones_.inactividad, std::chrono::milliseconds(0)};
}

QFuture<Json> Procesador::pedirJson(const QByteArray& verbo, const QUrl& url,
                                    std::optional<LimitesHttp> limites) {
    // The parameter hides the method `limites()`. When a caller gives none, the empty optional is
    // passed on and `red_` decides; the inactivity limits are not filled in here.
    return mapear<RespuestaHttp, Json>(red_.pedir(peticion(url), verbo, {}, limites), this,
                                       jsonDeRespuesta);
}

QFuture<EstadoTrabajo> Procesador::pedirEstado(const QByteArray& verbo, const QUrl& url) {
    // Two conversions in a row: the answer must first pass as a JSON object, then as a job state.
    // A failure in the first reaches the caller in place of a state.
    return mapear<Json, EstadoTrabajo>(pedirJson(verbo, url), this, EstadoTrabajo::json);
}

QFuture<Json> Procesador::estado() {
    const auto l = opciones_.limiteEstado;
    return pedirJson("GET", direccion(QStringLiteral("/v1/estado")), LimitesHttp{l, l, l});
}

QFuture<Json> Procesador::modelosEstado() {
    return pedirJson("GET", direccion(QStringLiteral("/v1/modelos")));
}

QFuture<Json> Procesador::modelosDescargar() {
    return pedirJson("POST", direccion(QStringLiteral("/v1/modelos")));
}

QFuture<EstadoTrabajo> Procesador::trabajo(const QString& id) {
    // `segmento` throws at once for an unusable id. The catch turns that into a failed future, so
    // callers have one failure path to handle.
    try {
        return pedirEstado("GET", direccion(QStringLiteral("/v1/trabajos/") + segmento(id)));
    } catch (...) {
        return futuro::fallido<EstadoTrabajo>(std::current_exception());
    }
}

QFuture<EstadoTrabajo> Procesador::rehacerLetra(const QString& paquete, const QString& idioma) {
    try {
        // The language is encoded as well, so a '&' in it arrives as "%26" and cannot start
        // another query parameter.
        return pedirEstado(
            "POST",
            direccion(
                QStringLiteral("/v1/paquetes/") + segmento(paquete) + QStringLiteral("/letra"),
                QStringLiteral("idioma=") + QString::fromLatin1(QUrl::toPercentEncoding(idioma))));
    } catch (...) {
        return futuro::fallido<EstadoTrabajo>(std::current_exception());
    }
}

QFuture<EstadoTrabajo> Procesador::subir(const QString& archivo, const QString& titulo,
                                         const std::optional<QString>& artista,
                                         const std::optional<QString>& idioma) {
    // Ownership moves in steps: file and form are held by unique_ptr until the request exists,
    // then the file belongs to the form and the form to the request. An early return thus frees
    // whatever was built so far.
    auto fuente = std::make_unique<QFile>(archivo);
    if (!fuente->open(QIODevice::ReadOnly))
        return futuro::fallido<EstadoTrabajo>(
            std::make_exception_ptr(ErrorArchivo::de(archivo, fuente->errorString())));

    auto formulario = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    auto campo = [&](const char* nombre, const QString& valor) {
        QHttpPart parte;
        parte.setHeader(QNetworkRequest::ContentDispositionHeader,
                        QByteArray("form-data; name=\"") + nombre + '"');
        parte.setBody(valor.toUtf8());
        formulario->append(parte);
    };
    // A value that was not given leaves its field out altogether, which differs from sending an
    // empty text.
    if (idioma) campo("idioma", *idioma);
    campo("titulo", titulo);
    if (artista) campo("artista", *artista);
    QHttpPart parte;
    parte.setHeader(QNetworkRequest::ContentDispositionHeader,
                    "form-data; name=\"archivo\"; filename=\"" +
                        nombreEnFormulario(QFileInfo(archivo).fileName()) + '"');
    parte.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    parte.setHeader(QNetworkRequest::ContentLengthHeader, fuente->size());
    // Streamed from disk: the file is never read whole into memory.
    parte.setBodyDevice(fuente.get());
    // The part does not own its device, so the file is made a child of the form and stays open as
    // long as the form lives.
    fuente.release()->setParent(formulario.get());
    formulario->append(parte);

    auto promesa = futuro::promesa<RespuestaHttp>();
    PeticionHttp* p = nullptr;
    try {
        // Only a plain pointer is passed. If this throws, the unique_ptr still frees the form and
        // the file with it.
        p = red_.enviar(peticion(direccion(QStringLiteral("/v1/trabajos"))), formulario.get());
    } catch (...) {
        return futuro::fallido<EstadoTrabajo>(std::current_exception());
    }
    // The body is read while the upload runs, so the form must outlive this method. As a child of
    // the request it goes when the request is deleted.
    formulario.release()->setParent(p);
    auto respuesta = std::make_shared<RespuestaHttp>();
    // The request is also the context object, so neither handler can run after it is gone. The
    // shared answer lives on in the handlers' captures.
    connect(p, &PeticionHttp::datos, p, [p, respuesta] {
        respuesta->cuerpo += p->leerTodo();
        if (respuesta->cuerpo.size() > 16 * 1024 * 1024) p->abortar();  // a job state is small
    });
    connect(p, &PeticionHttp::fin, p, [p, respuesta, promesa] {
        // Deferred, because this runs inside a signal of `p` and the lines below still read from
        // it.
        p->deleteLater();
        if (p->fallo()) return futuro::fallar(*promesa, std::make_exception_ptr(*p->fallo()));
        // Collects what arrived after the last `datos` signal; without it the end of the body
        // could be missing.
        respuesta->cuerpo += p->leerTodo();
        respuesta->estado = p->estado();
        respuesta->tipo = p->cabecera("Content-Type");
        promesa->addResult(std::move(*respuesta));
        promesa->finish();
    });
    return mapear<Json, EstadoTrabajo>(
        mapear<RespuestaHttp, Json>(promesa->future(), this, jsonDeRespuesta), this,
        EstadoTrabajo::json);
}

// Polls in a chain: `paso` asks for the state, delivers it and only then sets the timer for the
// next round, so two polls of one job never overlap. With a 1000 ms interval and answers that take
// 200 ms, requests start about 1200 ms apart.
QFuture<EstadoTrabajo> Procesador::seguir(const QString& id, QObject* oyente, AlEstado alEstado) {
    struct Seguimiento {
        QString id;
        QPointer<QObject> oyente;
        AlEstado alEstado;
        std::shared_ptr<QPromise<EstadoTrabajo>> promesa;
        std::function<void()> paso;
    };
    auto s = std::make_shared<Seguimiento>(
        Seguimiento{id, oyente, std::move(alEstado), futuro::promesa<EstadoTrabajo>(), {}});
    // `paso` is stored inside `s`, so a strong pointer here would make `s` own itself. Between
    // rounds the pending answer or the timer holds the strong one.
    std::weak_ptr<Seguimiento> debil = s;
    s->paso = [this, debil] {
        auto s = debil.lock();
        if (!s) return;
        futuro::alTerminar(trabajo(s->id), this, [this, s](QFuture<EstadoTrabajo> hecho) {
            if (auto fallo = falloTerminado(hecho)) return futuro::fallar(*s->promesa, fallo);
            // The future finishes without a result here, so a reader must not take one for
            // granted.
            if (!s->oyente) return s->promesa->finish();  // nobody listens any more
            const EstadoTrabajo e = hecho.result();
            vigilar("procesador: seguir", [&] { s->alEstado(e); });
            // The listener is checked again because the callback may have destroyed it. The result
            // is then the last state delivered, which need not be a final one.
            if (e.terminado() || !s->oyente) {
                s->promesa->addResult(e);
                s->promesa->finish();
                s->paso = nullptr;  // ends the cycle that keeps `s` alive
                return;
            }
            QTimer::singleShot(opciones_.intervaloSeguir, this, [s] {
                if (s->paso) s->paso();
            });
        });
    };
    QFuture<EstadoTrabajo> resultado = s->promesa->future();
    s->paso();
    return resultado;
}

QFuture<Json> Procesador::manifest(const QString& paquete) {
    // Does not go through `pedirJson`, which refuses anything but an object: this answer is a
    // list.
    QFuture<RespuestaHttp> f =
        red_.pedir(peticion(direccion(QStringLiteral("/v1/paquetes"))), "GET", {}, limites());
    return mapear<RespuestaHttp, Json>(f, this, [paquete](const RespuestaHttp& r) -> Json {
        if (r.estado != 200) throw ErrorProcesado(l10n::tr().noPudoLeerPaquete(r.estado));
        const Json lista = parsear(r.cuerpo);
        if (!lista.is_array())
            throw ErrorTipoDatos(QStringLiteral("the package list is not a list"));
        const std::string buscado = paquete.toStdString();
        for (const Json& m : lista) {
            // The order of the tests matters: each one makes the next access valid. Malformed
            // elements are skipped, and with duplicate ids the first one wins.
            if (m.is_object() && m.contains("id") && m["id"].is_string() &&
                m["id"].get<std::string>() == buscado)
                return m;
        }
        throw ErrorProcesado(l10n::tr().paqueteNoEstaServicio(paquete));
    });
}

QFuture<QString> Procesador::descargar(const QString& paquete, const QString& carpeta) {
    // The name on disk and the id in the URL are formed apart: "a b" is requested as
    // "a%20b.velisto" but saved as "paquete.velisto".
    const QString ruta = QDir(carpeta).filePath(nombreArchivo(paquete));
    QFuture<qint64> bajada;
    try {
        QNetworkRequest req = peticion(direccion(QStringLiteral("/v1/paquetes/") +
                                                 segmento(paquete) + QStringLiteral(".velisto")));
        bajada = red_.bajar(req, ruta, opciones_.maxPaquete, limites());
    } catch (...) {
        return futuro::fallido<QString>(std::current_exception());
    }
    auto promesa = futuro::promesa<QString>();
    futuro::alTerminar(bajada, this, [this, promesa, ruta, paquete](QFuture<qint64> hecho) {
        // The delete below is sent only after a complete download; a failed one leaves the
        // service's copy in place for another try.
        if (auto e = falloTerminado(hecho)) return futuro::fallar(*promesa, deBajada(e, ruta));
        // The package is written: a failed delete leaves a copy on the
        // service, which is no reason to throw the finished song away.
        QFuture<RespuestaHttp> borrar =
            red_.pedir(peticion(direccion(QStringLiteral("/v1/paquetes/") + segmento(paquete))),
                       "DELETE", {}, limites());
        // The caller gets the path only when the delete has ended, whether it worked or not, so
        // its duration adds to the download's.
        futuro::alTerminar(borrar, this, [promesa, ruta](QFuture<RespuestaHttp> hecho) {
            if (auto e = falloTerminado(hecho))
                qCWarning(lcVelisto).noquote()
                    << "procesador: deleting a package on the service failed:" << textoFallo(e);
            promesa->addResult(ruta);
            promesa->finish();
        });
    });
    return promesa->future();
}
