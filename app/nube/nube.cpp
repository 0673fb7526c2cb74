/*
 * Talks to the cloud service: creates jobs, uploads audio, polls, downloads packages and requests
 * translations. Calls to the service's own routes pass through `_pedir`, which adds the session
 * and turns error answers into `ErrorNube`; audio and packages travel to addresses the service
 * hands out, without the token. Methods return a future at once and continue in callbacks that
 * settle a promise. The shared state is `sesion_`, mirrored in a file and cleared by a 401. An
 * error's status code matters to the flow: `seguir` retries only failures of type `ErrorNube` that
 * carry no code.
 */
#include "nube/nube.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

#include "comun/edicion.h"
#include "comun/futuro.h"
#include "l10n/idioma.h"
#include "nube/archivo_contado.h"
#include "nube/error_nube.h"

namespace {

using futuroHttp::falloTerminado;
using futuroHttp::mapear;

// A failure of the HTTP layer as the cloud client reports it: time limits
// and connection problems in the user's language, anything else unchanged.
std::exception_ptr deRed(std::exception_ptr e) {
    // Rethrowing is how the stored exception's type is recovered. The time limit is tested before
    // the failure kind, so it has its own message.
    try {
        std::rethrow_exception(e);
    } catch (const ErrorHttp& h) {
        if (h.plazo())
            return std::make_exception_ptr(
                ErrorNube(l10n::tr().servidorNoRespondeCompruebaConexion()));
        // Like the time limit, this carries no code, which is what lets `sondear` treat it as
        // passing and try again.
        if (h.tipo() == FalloHttp::conexion)
            return std::make_exception_ptr(ErrorNube(l10n::tr().sinConexionServidor()));
        return e;
    } catch (...) {
        return e;
    }
}

// A failed package transfer as the cloud flow reports it: up to the status
// line a failure passes on as it is; a status other than 200 names it; a
// package past the import's cap or not of its declared length arrived
// incomplete; anything else after the status cut the transfer.
std::exception_ptr deBajada(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ErrorBajada& b) {
        switch (b.motivo()) {
            case ErrorBajada::Motivo::estado:
                return std::make_exception_ptr(
                    ErrorNube(l10n::tr().noPudoBajarCancionError(b.estado()), b.estado()));
            case ErrorBajada::Motivo::tamano:
                return std::make_exception_ptr(ErrorNube(l10n::tr().descargaLlegoIncompleta()));
            case ErrorBajada::Motivo::red:
                // Status 0 means that no status line arrived, and the HTTP error then goes on
                // unchanged. A connection lost after a 200 leaves the switch and is reported as a
                // cut download.
                if (b.estado() == 0 && b.http()) return std::make_exception_ptr(*b.http());
                break;
            case ErrorBajada::Motivo::archivo:
                break;
        }
        return std::make_exception_ptr(ErrorNube(l10n::tr().cortoDescargaVuelveIntentarlo()));
    } catch (...) {
        return e;
    }
}

// The body as UTF-8 JSON; null when either step fails.
Json decodificar(const QByteArray& cuerpo) {
    if (cuerpo.isEmpty()) return nullptr;
    // Stateless, so a character cut off at the end of the body counts as an error instead of
    // waiting for more bytes.
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = d.decode(cuerpo);
    if (d.hasError()) return nullptr;
    Json j = Json::parse(texto.toStdString(), nullptr, false);
    // A discarded value becomes null, so callers test for one kind of failure; a body that is
    // literally null looks the same to them.
    if (j.is_discarded()) return nullptr;
    return j;
}

// None lets the caller put its own text in place of the service's; a null from `decodificar` is
// accepted and also gives none.
std::optional<QString> detalle(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto it = j.find("detail");
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// RFC 9110 token characters.
bool esToken(const QByteArray& b) {
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    if (b.isEmpty()) return false;
    for (char c : b) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && !extra.contains(c)) return false;
    }
    return true;
}

// A text comes out without its JSON quotes and other values in their JSON form, so the text "42"
// and the number 42 both give 42.
QString textoJson(const Json& j) {
    return j.is_string() ? QString::fromStdString(j.get<std::string>())
                         : QString::fromStdString(j.dump());
}

}  // namespace

// One polling loop of `seguir`.
struct Nube::BucleSeguir {
    std::shared_ptr<QPromise<TrabajoNube>> promesa = futuro::promesa<TrabajoNube>();
    int fallos = 0;  // network failures in a row
    QString id;
    // Turns null when the context is destroyed, which is how the loop notices that nobody is
    // waiting any more.
    QPointer<QObject> contexto;
    std::function<void(const TrabajoNube&)> cadaUno;
};

// Checks the whole upload instruction before a byte of audio is sent; a wrong type or form raises
// `ErrorTipoDatos`, which `enviar` turns into a failed future.
SubidaNube SubidaNube::json(const Json& j) {
    if (!j.is_object()) throw ErrorTipoDatos(QStringLiteral("\"subida\" is not an object"));
    SubidaNube s;
    // A missing or null method keeps the value the struct starts with; one that is present must be
    // a valid token.
    if (auto m = j.find("metodo"); m != j.end() && !m->is_null()) {
        if (!m->is_string()) throw ErrorTipoDatos(QStringLiteral("\"metodo\" is not a text"));
        s.metodo = QByteArray::fromStdString(m->get<std::string>());
        if (!esToken(s.metodo)) throw ErrorTipoDatos(QStringLiteral("\"metodo\" is not a method"));
    }
    const auto u = j.find("url");
    if (u == j.end() || !u->is_string())
        throw ErrorTipoDatos(QStringLiteral("\"url\" of the upload is missing"));
    // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
    // correct it.
    s.url = QUrl(QString::fromStdString(u->get<std::string>()), QUrl::StrictMode);
    // A file: or other address would write the audio wherever it points.
    if (!ClienteHttp::direccionValida(s.url))
        throw ErrorTipoDatos(QStringLiteral("the upload address is not http or https"));
    if (auto c = j.find("cabeceras"); c != j.end() && !c->is_null()) {
        if (!c->is_object()) throw ErrorTipoDatos(QStringLiteral("\"cabeceras\" is not an object"));
        for (const auto& [nombre, valor] : c->items()) {
            const QByteArray n = QByteArray::fromStdString(nombre);
            const QByteArray v = textoJson(valor).toUtf8();
            // A line break in a value would end the header and start another one, so the whole
            // instruction is refused rather than the value altered.
            if (!esToken(n) || v.contains('\r') || v.contains('\n') || v.contains('\0'))
                throw ErrorTipoDatos(QStringLiteral("an upload header is not valid"));
            // Our own length is the one sent.
            if (n.compare("content-length", Qt::CaseInsensitive) == 0) continue;
            s.cabeceras.emplace_back(n, v);
        }
    }
    return s;
}

// The session file's path must be set before the body runs, because `leerSesion` opens it. It is
// the `nube.json` of the data folder, not the record of the same name in a song's folder.
Nube::Nube(QString servidor, QString carpetaDatos, OpcionesNube opciones, QObject* padre)
    : QObject(padre),
      servidor_(std::move(servidor)),
      archivoSesion_(QDir(carpetaDatos).filePath(QStringLiteral("nube.json"))),
      opciones_(opciones),
      red_(LimitesHttp{opciones.plazo, opciones.inactividad, std::chrono::milliseconds(0)}) {
    leerSesion();
}

// Restores the session only when both fields are present and of the right type. Otherwise it
// returns quietly with `sesion_` untouched, which at construction means signed out.
void Nube::leerSesion() {
    QFile f(archivoSesion_);
    if (!f.open(QIODevice::ReadOnly)) return;
    const Json j = decodificar(f.readAll());
    if (!j.is_object()) return;
    const auto t = j.find("token");
    if (t == j.end() || !t->is_string()) return;
    const auto u = j.find("usuario");
    if (u == j.end() || !u->is_number()) return;
    // The user number goes through a double, so 12 and 12.0 both give 12; whole numbers are exact
    // up to 2^53.
    sesion_ = Sesion{QString::fromStdString(t->get<std::string>()),
                     static_cast<std::int64_t>(u->get<double>())};
}

// Memory changes first and the file follows. If the file can't be written, the new session still
// holds for this process and no error is raised.
void Nube::_guardar(std::optional<Sesion> sesion) {
    sesion_ = std::move(sesion);
    if (!sesion_) {
        QFile::remove(archivoSesion_);
        return;
    }
    Json j = Json::object();
    j["token"] = sesion_->token.toStdString();
    j["usuario"] = sesion_->usuario;
    QDir().mkpath(QFileInfo(archivoSesion_).absolutePath());
    // Written whole through a temporary file that is owner-only before the
    // token goes in, then renamed over the old file.
    QSaveFile f(archivoSesion_);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QByteArray::fromStdString(j.dump()));
    if (f.commit())
        QFile::setPermissions(archivoSesion_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Trailing slashes are cut from the server address because `ruta` brings its own leading one.
QUrl Nube::_u(const QString& ruta) const {
    QString base = servidor_;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + ruta);
}

// Encodes an id so that it fills exactly one path segment: "a/b" becomes "a%2Fb" and adds no level
// to the route.
QString Nube::segmento(const QString& id) {
    // Dots too, so that "." and ".." stay a plain segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArray(), "~."));
}

// Builds the headers for the service's own routes. The session is read at this moment, so a
// request made after a 401 goes out without the Authorization header.
QNetworkRequest Nube::_cab(const QUrl& url, bool conCuerpo) const {
    QNetworkRequest p(url);
    p.setRawHeader("Content-Type",
                   conCuerpo ? "application/json; charset=utf-8" : "application/json");
    p.setRawHeader("X-Edicion", edicionCompilada().toUtf8());
    if (sesion_) p.setRawHeader("Authorization", "Bearer " + sesion_->token.toUtf8());
    // A redirect may lead to the same origin only: the token stays there.
    p.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   QNetworkRequest::SameOriginRedirectPolicy);
    return p;
}

// Sends one request to the service and answers its decoded body. A failure while building or
// sending comes back as a failed future, not as an exception, so callers handle failures in one
// place. `limite` replaces the general time limit for this call only.
QFuture<Json> Nube::_pedir(const QByteArray& metodo, const QString& ruta,
                           std::optional<Json> cuerpo,
                           std::optional<std::chrono::milliseconds> limite) {
    QFuture<RespuestaHttp> f;
    try {
        const QUrl url = _u(ruta);
        const QByteArray datos = cuerpo ? QByteArray::fromStdString(cuerpo->dump()) : QByteArray();
        f = red_.pedir(_cab(url, cuerpo.has_value()), metodo, datos,
                       LimitesHttp{limite.value_or(opciones_.plazo), opciones_.inactividad,
                                   std::chrono::milliseconds(0)});
    } catch (...) {
        return futuro::fallido<Json>(std::current_exception());
    }
    auto promesa = futuro::promesa<Json>();
    futuro::alTerminar(f, this, [this, promesa](QFuture<RespuestaHttp> hecho) {
        if (auto fallo = falloTerminado(hecho)) return futuro::fallar(*promesa, deRed(fallo));
        const RespuestaHttp r = hecho.result();
        Json j = decodificar(r.cuerpo);
        // Below 400 the body is passed on even when it is null, from an empty or unreadable
        // answer; checking its shape is left to the caller.
        if (r.estado < 400) {
            promesa->addResult(std::move(j));
            promesa->finish();
            return;
        }
        const auto& t = l10n::tr();
        QString mensaje;
        if (r.estado == 401) {
            // Forgetting the session also deletes its file, so the expired token isn't loaded
            // again at the next start.
            _guardar(std::nullopt);
            mensaje = t.tuSesionHaCaducadoVuelve();
        } else if (r.estado == 429) {
            // The service's own explanation is preferred and the catalogue text stands in when
            // there is none; a 401 uses the catalogue text regardless.
            mensaje = detalle(j).value_or(t.hasLlegadoLimiteHoy());
        } else {
            mensaje = detalle(j).value_or(t.errorServidor(r.estado));
        }
        // The status travels with the error, so `sondear` gives up on it at once.
        futuro::fallar(*promesa, std::make_exception_ptr(ErrorNube(mensaje, r.estado)));
    });
    return promesa->future();
}

// Runs up to three steps in order: create the job, upload the audio, start the job. The future
// gives the job as the last answer described it, and a failure in one step ends the chain.
QFuture<TrabajoNube> Nube::enviar(const QString& archivo, const std::optional<QString>& artista,
                                  const std::optional<QString>& idioma, Progreso progreso,
                                  double duracion, const QString& titulo) {
    // Measured once and used twice, as the size announced to the service and as the length of the
    // upload, so the two agree.
    const qint64 bytes = QFileInfo(archivo).size();
    Json cuerpo = Json::object();
    cuerpo["duracion_s"] = duracion;
    cuerpo["bytes"] = bytes;
    cuerpo["titulo"] = titulo.toStdString();
    // Unknown artist and language are sent as explicit nulls, not left out.
    cuerpo["artista"] = artista ? Json(artista->toStdString()) : Json(nullptr);
    cuerpo["idioma"] = idioma ? Json(idioma->toStdString()) : Json(nullptr);
    cuerpo["huella"] = nullptr;
    auto promesa = futuro::promesa<TrabajoNube>();
    futuro::alTerminar(
        _pedir("POST", QStringLiteral("/v1/trabajos"), cuerpo), this,
        [this, promesa, archivo, bytes, progreso](QFuture<Json> hecho) {
            // Besides the request's own failure, this catches what the JSON readers throw, so a
            // malformed answer settles the promise too.
            try {
                if (auto e = falloTerminado(hecho)) std::rethrow_exception(e);
                const Json j = hecho.result();
                const TrabajoNube creado = TrabajoNube::json(j);
                const auto s = j.find("subida");
                // Without an upload instruction there is nothing to send: the job just created is
                // the result and the start request is skipped.
                if (s == j.end() || s->is_null()) {
                    promesa->addResult(creado);
                    return promesa->finish();
                }
                const SubidaNube subida = SubidaNube::json(*s);
                futuro::alTerminar(
                    _subir(archivo, bytes, subida, progreso), this,
                    [this, promesa, id = creado.id](QFuture<void> subido) {
                        // A failed upload stops here, before the start request, so the job isn't
                        // started without its audio.
                        if (auto e = futuro::falloDe(subido)) return futuro::fallar(*promesa, e);
                        const QString ruta = QStringLiteral("/v1/trabajos/") + segmento(id) +
                                             QStringLiteral("/iniciar");
                        futuro::alTerminar(mapear<Json, TrabajoNube>(_pedir("POST", ruta), this,
                                                                     TrabajoNube::json),
                                           this, [promesa](QFuture<TrabajoNube> iniciado) {
                                               if (auto e = falloTerminado(iniciado))
                                                   return futuro::fallar(*promesa, e);
                                               promesa->addResult(iniciado.result());
                                               promesa->finish();
                                           });
                    });
            } catch (...) {
                futuro::fallar(*promesa, std::current_exception());
            }
        });
    return promesa->future();
}

// Sends the file with just the headers of the instruction, adding neither token nor edition. A
// file that won't open, a request that can't be sent and a broken transfer share one error without
// a code; a refused upload keeps its status.
QFuture<void> Nube::_subir(const QString& archivo, qint64 bytes, const SubidaNube& subida,
                           Progreso progreso) {
    // A function, not a ready-made error, so the message is in the language current when the
    // failure happens.
    const auto corto = [] {
        return std::make_exception_ptr(ErrorNube(l10n::tr().cortoSubidaVuelveIntentarlo()));
    };
    auto fuente = std::make_unique<ArchivoContado>(archivo, progreso);
    if (!fuente->open(QIODevice::ReadOnly)) return futuro::fallido<void>(corto());
    QNetworkRequest req(subida.url);
    for (const auto& [n, v] : subida.cabeceras) req.setRawHeader(n, v);
    req.setHeader(QNetworkRequest::ContentLengthHeader, bytes);
    PeticionHttp* p = nullptr;
    try {
        p = red_.enviar(
            req, subida.metodo, fuente.get(),
            LimitesHttp{opciones_.plazoSubida, opciones_.inactividad, std::chrono::milliseconds(0)},
            ClienteHttp::Archivo::si);
    } catch (...) {
        return futuro::fallido<void>(corto());
    }
    // From here the request owns the file and must keep it while it reads; until this point the
    // `unique_ptr` frees it on the failure path.
    fuente.release()->setParent(p);
    auto promesa = futuro::promesa<void>();
    // The answer's body is read and dropped.
    connect(p, &PeticionHttp::datos, p, [p] { p->leerTodo(); });
    connect(p, &PeticionHttp::fin, p, [p, promesa, corto] {
        // Deferred, because this runs inside a signal of `p` and the lines below still use it.
        p->deleteLater();
        if (p->fallo()) return futuro::fallar(*promesa, corto());
        // The limit is 300 here, not 400 as in `_pedir`: a redirect answer doesn't mean that the
        // audio was stored.
        if (p->estado() >= 300)
            return futuro::fallar(*promesa,
                                  std::make_exception_ptr(ErrorNube(
                                      l10n::tr().noPudoSubirAudioError(p->estado()), p->estado())));
        promesa->finish();
    });
    return promesa->future();
}

QFuture<TrabajoNube> Nube::trabajo(const QString& id) {
    return mapear<Json, TrabajoNube>(_pedir("GET", QStringLiteral("/v1/trabajos/") + segmento(id)),
                                     this, TrabajoNube::json);
}

// Polls the job until it reports itself finished, handing each state received to `cadaUno`, the
// final one included. The future fails at the first error that carries a code or isn't an
// `ErrorNube`, or after too many failures without a code in a row.
QFuture<TrabajoNube> Nube::seguir(const QString& id, QObject* contexto,
                                  std::function<void(const TrabajoNube&)> cadaUno) {
    // The loop is kept alive by whatever is pending (the poll or the timer,
    // both bound to `contexto`): when the context goes, both go, and the
    // unfinished promise is cancelled with the loop.
    auto b = std::make_shared<BucleSeguir>();
    b->id = id;
    b->contexto = contexto;
    b->cadaUno = std::move(cadaUno);
    QFuture<TrabajoNube> resultado = b->promesa->future();
    sondear(b);
    return resultado;
}

// One round of the loop: ask, then finish, fail or schedule the next round. The timer is set only
// after an answer has been handled, so rounds of one loop don't overlap.
void Nube::sondear(std::shared_ptr<BucleSeguir> b) {
    if (!b->contexto) return;
    const auto esperar = [this, b] {
        // Checked again because `cadaUno` may have destroyed the context just before.
        if (!b->contexto) return;
        QTimer::singleShot(opciones_.intervaloSeguir, b->contexto.data(),
                           [this, b] { sondear(b); });
    };
    futuro::alTerminar(trabajo(b->id), b->contexto.data(),
                       [this, b, esperar](QFuture<TrabajoNube> f) {
                           if (auto e = falloTerminado(f)) {
                               bool sinCodigo = false;
                               try {
                                   std::rethrow_exception(e);
                               } catch (const ErrorNube& n) {
                                   sinCodigo = !n.codigo().has_value();
                               } catch (...) {
                               }
                               // Only failures without a code are counted. With a limit of 3, two
                               // in a row lead to another wait and the third fails the promise; a
                               // success in between resets the count to 0.
                               if (!sinCodigo || ++b->fallos >= opciones_.fallosSeguidos)
                                   return futuro::fallar(*b->promesa, e);
                               return esperar();
                           }
                           b->fallos = 0;
                           const TrabajoNube t = f.result();
                           try {
                               // An exception from the listener is swallowed so that it can't end
                               // the polling or leave the promise unsettled.
                               b->cadaUno(t);
                           } catch (...) {
                           }
                           if (t.terminado()) {
                               b->promesa->addResult(t);
                               return b->promesa->finish();
                           }
                           esperar();
                       });
}

// Names the package after the song only when the name is plain: "abc-1" gives "abc-1.velisto",
// while an empty name or "../x" gives the fixed one, so a path in the answer can't choose the
// folder.
QString Nube::nombreArchivo(const QString& cancion) {
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return simple.match(cancion).hasMatch() ? cancion + QStringLiteral(".velisto")
                                            : QStringLiteral("paquete.velisto");
}

// Takes two requests: the first asks the service for the package's address and song name, the
// second fetches the package into `carpeta`. The result is the path of the file, given once the
// transfer has succeeded.
QFuture<Descarga> Nube::descargar(const QString& id, const QString& carpeta) {
    auto promesa = futuro::promesa<Descarga>();
    const QString ruta =
        QStringLiteral("/v1/trabajos/") + segmento(id) + QStringLiteral("/paquete");
    futuro::alTerminar(_pedir("GET", ruta), this, [this, promesa, carpeta](QFuture<Json> hecho) {
        // Declared outside the try block because the second stage, after it, needs both.
        QString destino;
        QFuture<qint64> bajada;
        try {
            if (auto e = falloTerminado(hecho)) std::rethrow_exception(e);
            const Json j = hecho.result();
            if (!j.is_object() || !j.contains("url") || !j["url"].is_string())
                throw ErrorTipoDatos(QStringLiteral("the package answer has no address"));
            // The song name is optional and may be a number: 42 gives "42.velisto", and a missing
            // one leads to the fixed name.
            const QString cancion = j.contains("cancion") ? textoJson(j["cancion"]) : QString();
            destino = QDir(carpeta).filePath(nombreArchivo(cancion));
            const QUrl url(QString::fromStdString(j["url"].get<std::string>()), QUrl::StrictMode);
            if (!ClienteHttp::direccionValida(url))
                throw ErrorTipoDatos(QStringLiteral("the package address is not http or https"));
            // No token, no edition: the address is the service's to hand out.
            bajada = red_.bajar(
                ClienteHttp::peticion(url), destino, opciones_.maxPaquete,
                LimitesHttp{opciones_.plazo, opciones_.inactividad, std::chrono::milliseconds(0)});
        } catch (...) {
            return futuro::fallar(*promesa, std::current_exception());
        }
        futuro::alTerminar(bajada, this, [promesa, destino](QFuture<qint64> f) {
            // Only this second stage goes through `deBajada`; failures of the first were already
            // translated in `_pedir`.
            if (auto e = falloTerminado(f)) return futuro::fallar(*promesa, deBajada(e));
            promesa->addResult(Descarga{destino});
            promesa->finish();
        });
    });
    return promesa->future();
}

// Asks for a translation tied to an existing job, sending the lines as an array in their given
// order. It has its own time limit, `plazoTraduccion`, in place of the general one.
QFuture<Json> Nube::traducir(const QString& trabajo, const QString& destino,
                             const QStringList& lineas, const QString& origen) {
    Json cuerpo = Json::object();
    cuerpo["origen"] = origen.toStdString();
    cuerpo["destino"] = destino.toStdString();
    Json l = Json::array();
    for (const QString& t : lineas) l.push_back(t.toStdString());
    cuerpo["lineas"] = std::move(l);
    const QString ruta =
        QStringLiteral("/v1/trabajos/") + segmento(trabajo) + QStringLiteral("/traduccion");
    return mapear<Json, Json>(
        _pedir("POST", ruta, cuerpo, opciones_.plazoTraduccion), this, [](const Json& j) {
            // This also catches the null that `_pedir` passes on for an empty or unreadable
            // answer; the object's fields are left for the caller to check.
            if (!j.is_object())
                throw ErrorTipoDatos(QStringLiteral("the translation is not an object"));
            return j;
        });
}
