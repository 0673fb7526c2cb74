/*
 * Uploads queued songs one after another, with the queue kept on disk as a map from song id to
 * failed tries. `vaciar` starts a pass over a snapshot of the ids, and `paso` hands each to an
 * Envio, which hashes the files, announces them, sends those the service asks for and confirms.
 * The outcome erases the entry or counts a try, and a retry ends the pass and may start the timer.
 * `ocupado_` keeps passes from overlapping, and `cerrado_` stops the chain for good.
 */
#include "nube/subida_temas.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtDebug>

#include "comun/edicion.h"
#include "comun/errores.h"
#include "comun/funciones_edicion.h"
#include "comun/futuro.h"
#include "comun/resumen_archivo.h"
#include "paquete/biblioteca.h"
#include "paquete/cancion.h"
#include "preparar/actualizaciones.h"

namespace {

// An answer worth trying again later (429, 5xx).
struct Reintentable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `resumen` is empty until `resumir` fills it, which happens for the whole list before `anunciar`
// reads any of it.
struct Archivo {
    QString nombre;
    QString ruta;
    ResumenArchivo resumen;
};

// One song's upload, step by step; deletes itself at the end.
class Envio : public QObject {
  public:
    // Becomes a child of `s`, so it cannot outlive the uploader it keeps a reference to.
    Envio(SubidaTemas& s, ClienteHttp& cliente, const PlazosSubida& plazos, QString id,
          QString carpeta)
        : QObject(&s),
          s_(s),
          cliente_(cliente),
          plazos_(plazos),
          id_(std::move(id)),
          carpeta_(std::move(carpeta)),
          promesa_(futuro::promesa<ResultadoSubida>()) {}

    QFuture<ResultadoSubida> futuro() { return promesa_->future(); }

    // First link of the chain `resumir`, `anunciar`, `enviar`, `confirmar`. A song that cannot be
    // opened gives descartar, which takes it off the queue, while an exception later in the chain
    // fails the future and leaves the entry there.
    void empezar() {
        protegido([&] {
            try {
                cancion_ = std::make_unique<Cancion>(Cancion::abrir(carpeta_));
                // The value is not used; the call is here so that an exception from it also counts
                // as descartar.
                cancion_->id();
            } catch (const std::exception&) {
                acabar(ResultadoSubida::descartar);  // gone, no manifest, another format
                return;
            }
            // The manifest goes first, then the files named as keys of its "sha256" object;
            // without that object only the manifest is announced.
            QStringList nombres = {QStringLiteral("manifest.json")};
            const Json& m = cancion_->manifest();
            const auto sha = m.find("sha256");
            if (sha != m.end() && sha->is_object())
                for (const auto& [k, v] : sha->items()) nombres << QString::fromStdString(k);
            for (const QString& n : nombres) {
                // A name with a separator is skipped, so each path stays directly inside the
                // song's folder.
                if (n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\'))) continue;
                // Left out of the announcement, and therefore never sent: `enviar` ignores
                // requests for names that are not in `archivos_`.
                if (n == QLatin1String("voz.opus") || n == QLatin1String("coros.opus")) continue;
                const QFileInfo info(QDir(carpeta_).filePath(n));
                // Regular files only: no links, no folders.
                if (info.isSymLink() || !info.isFile()) continue;
                // Drops repeats, for instance when "sha256" lists manifest.json, which is already
                // in the list.
                if (std::any_of(archivos_.begin(), archivos_.end(),
                                [&](const Archivo& a) { return a.nombre == n; }))
                    continue;
                archivos_.push_back({n, info.filePath(), {}});
            }
            resumir(0);
        });
    }

  private:
    // Hashes one file at a time, each callback starting the next index. `archivos_` no longer
    // changes size at this point, so `i` stays valid between callbacks.
    void resumir(size_t i) {
        if (i >= archivos_.size()) {
            anunciar();
            return;
        }
        futuro::alTerminar(resumenDeArchivoEnSegundoPlano(archivos_[i].ruta), this,
                           [this, i](QFuture<ResumenArchivo> f) {
                               protegido([&] {
                                   // `result()` rethrows a failed hash, for example of an
                                   // unreadable file, and `protegido` turns that into a failed
                                   // future.
                                   archivos_[i].resumen = f.result();
                                   resumir(i + 1);
                               });
                           });
    }

    void anunciar() {
        const Json& m = cancion_->manifest();
        Json campos = Json::object();
        campos["id"] = id_.toStdString();
        campos["titulo"] = cancion_->titulo().toStdString();
        const auto artista = cancion_->artista();
        campos["artista"] = artista ? Json(artista->toStdString()) : Json(nullptr);
        const auto idioma = m.find("idioma");
        if (idioma != m.end() && idioma->is_object() && idioma->contains("codigo"))
            campos["idioma"] = (*idioma)["codigo"];
        else
            campos["idioma"] = nullptr;
        campos["duracion_s"] = cancion_->duracion();
        Json lista = Json::array();
        for (const Archivo& a : archivos_)
            lista.push_back({{"nombre", a.nombre.toStdString()},
                             {"bytes", a.resumen.bytes},
                             {"sha256", a.resumen.sha256.toStdString()},
                             {"md5", a.resumen.md5.toStdString()}});
        campos["archivos"] = lista;
        esperar(s_.post(QStringLiteral("/v1/temas/subir"), campos), [this](std::optional<Json> r) {
            // No value means the service answered with a status such as 404, so the song is
            // dropped rather than tried again.
            if (!r) return acabar(ResultadoSubida::descartar);
            const auto subir = r->find("subir");
            if (subir == r->end() || !subir->is_array())
                throw std::runtime_error("no \"subir\" list");
            // Nothing wanted means there is nothing to send or confirm, so the song counts as
            // done.
            if (subir->empty()) return acabar(ResultadoSubida::hecho);
            // Copied to a member because `r` ends with this callback, while `enviar` walks the
            // list across several exchanges.
            pedidos_ = *subir;
            enviar(0);
        });
    }

    // Sends one wanted file and goes on to the next when its exchange ends. With three entries of
    // which the second was not announced, indices 0 and 2 are sent, 1 is skipped, and index 3
    // leads to `confirmar`. A missing or malformed field throws and ends the upload through
    // `protegido`.
    void enviar(size_t i) {
        if (i >= pedidos_.size()) {
            confirmar();
            return;
        }
        const Json& p = pedidos_[i];
        if (!p.is_object()) throw std::runtime_error("a wanted file is not an object");
        const QString nombre = QString::fromStdString(p.at("nombre").get<std::string>());
        const auto a = std::find_if(archivos_.begin(), archivos_.end(),
                                    [&](const Archivo& x) { return x.nombre == nombre; });
        if (a == archivos_.end()) {
            enviar(i + 1);  // only announced files go
            return;
        }
        const QUrl url(QString::fromStdString(p.at("url").get<std::string>()));
        const Json& cabeceras = p.at("cabeceras");
        if (!cabeceras.is_object()) throw std::runtime_error("\"cabeceras\" is not an object");
        // Qt would also PUT to file: addresses, writing local files.
        if (!ClienteHttp::direccionValida(url)) throw std::runtime_error("refused upload address");
        QNetworkRequest peticion(url);
        static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
        for (const auto& [k, v] : cabeceras.items()) {
            const QString nombreCabecera = QString::fromStdString(k);
            if (!v.is_string() || !token.match(nombreCabecera).hasMatch())
                throw std::runtime_error("malformed header");
            const std::string valor = v.get<std::string>();
            // The explicit length 3 is needed: built from a plain C string, the set would stop
            // before the NUL and a value containing one would pass.
            if (valor.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                throw std::runtime_error("malformed header value");
            peticion.setRawHeader(QByteArray::fromStdString(k), QByteArray::fromStdString(valor));
        }
        // Owned here until the request has been started, so an exception on the way still closes
        // the file.
        auto archivo = std::make_unique<QFile>(a->ruta);
        if (!archivo->open(QIODevice::ReadOnly))
            throw ErrorArchivo::de(a->ruta, archivo->errorString());
        // Ours wins over a "Content-Length" among the service's headers.
        peticion.setHeader(QNetworkRequest::ContentLengthHeader, archivo->size());
        PeticionHttp* put =
            cliente_.enviar(peticion, "PUT", archivo.get(),
                            LimitesHttp{plazos_.put, plazos_.envio, std::chrono::milliseconds(0)},
                            ClienteHttp::Archivo::si);
        // The body goes with the exchange: the reply may read it until it is deleted.
        archivo.release()->setParent(put);
        // The answer's body is read and thrown away; only the status matters.
        connect(put, &PeticionHttp::datos, put, [put] { put->leerTodo(); });
        connect(put, &PeticionHttp::fin, this, [this, put, i] {
            // Deletion is deferred, so `fallo()` and `estado()` can still be read below. The file
            // goes along as a child of `put`.
            put->deleteLater();
            protegido([&] {
                if (put->fallo()) return acabar(ResultadoSubida::reintentar);
                // Any status other than 200, even 201, counts as a failed try.
                if (put->estado() != 200) return acabar(ResultadoSubida::reintentar);
                enviar(i + 1);
            });
        });
    }

    // The service has the last word: files still listed in "pendientes" mean another try, which
    // runs the whole song again from the start.
    void confirmar() {
        Json campos = {{"id", id_.toStdString()}};
        esperar(
            s_.post(QStringLiteral("/v1/temas/confirmar"), campos), [this](std::optional<Json> r) {
                if (!r) return acabar(ResultadoSubida::descartar);
                const auto pendientes = r->find("pendientes");
                if (pendientes == r->end() || !pendientes->is_array())
                    throw std::runtime_error("no \"pendientes\" list");
                acabar(pendientes->empty() ? ResultadoSubida::hecho : ResultadoSubida::reintentar);
            });
    }

    // Runs `siguiente` on the answer of a `post`. Network failures and Reintentable become a
    // retry; other exceptions, such as unparsable JSON, go on to `protegido` and fail the upload.
    template <class F>
    void esperar(QFuture<std::optional<Json>> f, F&& siguiente) {
        futuro::alTerminar(f, this,
                           [this, s = std::forward<F>(siguiente)](QFuture<std::optional<Json>> r) {
                               protegido([&] {
                                   try {
                                       // The future has already finished, so this does not block;
                                       // it only rethrows a stored exception.
                                       r.waitForFinished();
                                   } catch (const ErrorHttp&) {
                                       return acabar(ResultadoSubida::reintentar);
                                   } catch (const Reintentable&) {
                                       return acabar(ResultadoSubida::reintentar);
                                   }
                                   s(r.result());
                               });
                           });
    }

    // Wraps the bodies of the callbacks, so that an exception ends the upload with a failed future
    // instead of escaping into the event loop. One thrown after the end is dropped, because the
    // promise may be completed only once.
    template <class F>
    void protegido(F&& f) {
        try {
            f();
        } catch (...) {
            if (hecho_) return;
            hecho_ = true;
            futuro::fallar(*promesa_, std::current_exception());
            deleteLater();
        }
    }

    // Completes the promise at most once, guarded by `hecho_`. Deletion is deferred because
    // callers are still running inside this object.
    void acabar(ResultadoSubida r) {
        if (hecho_) return;
        hecho_ = true;
        promesa_->addResult(r);
        promesa_->finish();
        deleteLater();
    }

    SubidaTemas& s_;
    ClienteHttp& cliente_;
    PlazosSubida plazos_;
    QString id_;
    QString carpeta_;
    std::shared_ptr<QPromise<ResultadoSubida>> promesa_;
    std::unique_ptr<Cancion> cancion_;
    std::vector<Archivo> archivos_;
    Json pedidos_;
    bool hecho_ = false;
};

}  // namespace

SubidaTemas::SubidaTemas(Biblioteca& biblioteca, QString base, std::function<bool()> permiso,
                         PlazosSubida plazos, QObject* padre)
    : QObject(padre),
      biblioteca_(biblioteca),
      base_(std::move(base)),
      permiso_(std::move(permiso)),
      plazos_(plazos),
      cliente_(std::make_unique<ClienteHttp>()) {
    reintento_.setSingleShot(true);
    connect(&reintento_, &QTimer::timeout, this, [this] { vaciar(); });
}

SubidaTemas::~SubidaTemas() {
    cerrar();
}

QString SubidaTemas::rutaCola() const {
    return QDir(biblioteca_.carpeta()).filePath(QStringLiteral("subidas.json"));
}

// Prefers the system's machine id and falls back to the host name when there is none. The result
// is a SHA-256 digest in 64 hex characters, so `post` sends neither of them in the clear, and the
// same machine gives the same value while its id stays unchanged.
QString SubidaTemas::equipo() {
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty()) id = QHostInfo::localHostName().toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash("velisto-equipo:" + id, QCryptographicHash::Sha256).toHex());
}

// An entry such as {"abc": 2} means two failed tries for song abc. A missing or broken file reads
// as an empty queue, and one value that is not an integer discards the whole of it; that check
// lets `paso` read counts as int.
Json SubidaTemas::leerCola() const {
    if (!QFileInfo::exists(rutaCola())) return Json::object();
    try {
        Json j = leerJson(rutaCola());
        if (!j.is_object()) return Json::object();
        for (const auto& [k, v] : j.items())
            if (!v.is_number_integer()) return Json::object();
        return j;
    } catch (const std::exception&) {
        return Json::object();
    }
}

void SubidaTemas::escribirCola(const Json& cola) {
    QDir().mkpath(biblioteca_.carpeta());
    escribirJson(rutaCola(), cola, -1);
}

QStringList SubidaTemas::pendientes() const {
    QStringList ids;
    const Json cola = leerCola();  // items() refers to it: not a temporary
    for (const auto& [k, v] : cola.items()) ids << QString::fromStdString(k);
    return ids;
}

// Stores 0, so a song queued again starts with a fresh count. It is written before `vaciar`, which
// returns at once during a running pass; the entry is then found when that pass ends.
void SubidaTemas::encolar(const QString& id) {
    if (cerrado_ || !permiso_ || !permiso_()) return;
    Json cola = leerCola();
    cola[id.toStdString()] = 0;
    escribirCola(cola);
    vaciar();
}

// The returned future covers only the pass started here. When one is already running, or uploads
// are off, it is ready at once and says nothing about the queue.
QFuture<void> SubidaTemas::vaciar() {
    if (cerrado_ || ocupado_ || !permiso_ || !permiso_() || base_.isEmpty())
        return QtFuture::makeReadyFuture();
    ocupado_ = true;
    // This pass takes the place of a scheduled retry.
    reintento_.stop();
    auto fin = futuro::promesa<void>();
    // A snapshot, shared because the callbacks need it after this method returns; ids queued later
    // wait for another pass.
    auto ids = std::make_shared<QStringList>(pendientes());
    paso(ids, 0, fin);
    return fin->future();
}

// Handles the id at `i` and calls itself with `i + 1` from the callback, so songs go up strictly
// one by one.
void SubidaTemas::paso(std::shared_ptr<QStringList> ids, int i,
                       std::shared_ptr<QPromise<void>> fin) {
    if (cerrado_) {
        fin->finish();
        return;
    }
    if (i >= ids->size()) {
        terminarPasada(false, fin);
        return;
    }
    if (!permiso_()) {  // switched off meanwhile: stop, schedule nothing
        ocupado_ = false;
        fin->finish();
        return;
    }
    const QString id = (*ids)[i];
    futuro::alTerminar(subir(id), this, [this, ids, i, fin, id](QFuture<ResultadoSubida> f) {
        if (cerrado_) {
            fin->finish();  // a cut pass costs no song a try
            return;
        }
        try {
            const ResultadoSubida r = f.result();
            // Read again after the upload, since `encolar` may have changed the file meanwhile.
            Json cola = leerCola();
            const std::string clave = id.toStdString();
            if (r == ResultadoSubida::reintentar) {
                // With one try stored, a second failure stores 2 if that is below `kIntentos`, and
                // otherwise removes the song. Either way the pass stops here. If the song was
                // removed, the remaining ones get a new pass right away; if not, they wait for the
                // timer.
                const int n = cola.contains(clave) ? cola[clave].get<int>() : 0;
                const bool otra = n + 1 < kIntentos;
                if (otra)
                    cola[clave] = n + 1;
                else
                    cola.erase(clave);
                escribirCola(cola);
                terminarPasada(otra, fin);
                return;
            }
            cola.erase(clave);
            escribirCola(cola);
            paso(ids, i + 1, fin);
        } catch (const std::exception& e) {
            // Reached when the upload's future failed or the queue could not be written. No retry
            // is scheduled, and a song whose upload failed this way keeps its entry and count for
            // a later `vaciar`.
            qWarning().noquote() << "subidas: the pass ended:" << e.what();
            ocupado_ = false;
            fin->finish();
        }
    });
}

// `ocupado_` is cleared first because `vaciar` does nothing while it is set. `cerrado_` is tested
// after `finish()`, since code waiting on the future may have called `cerrar`.
void SubidaTemas::terminarPasada(bool reintentar, std::shared_ptr<QPromise<void>> fin) {
    ocupado_ = false;
    fin->finish();
    if (cerrado_) return;
    if (reintentar) {
        reintento_.start(plazos_.reintento);
    } else if (!pendientes().isEmpty() && permiso_()) {
        // Started from the event loop, so the new pass does not nest inside the one that is
        // ending.
        QTimer::singleShot(0, this, [this] { vaciar(); });  // songs queued during the pass
    }
}

QFuture<ResultadoSubida> SubidaTemas::subir(const QString& id) {
    auto* envio =
        new Envio(*this, *cliente_, plazos_, id, QDir(biblioteca_.carpetaCanciones()).filePath(id));
    // Taken before the start, because `empezar` may complete the promise before it returns, as
    // with a song that cannot be opened.
    QFuture<ResultadoSubida> f = envio->futuro();
    envio->empezar();
    return f;
}

// Sends `campos` together with the fields common to each request; on equal names `campos` wins.
// The future holds the JSON object on 200 and no value on a refusal such as 404. It fails with
// Reintentable on 429 or 503, and with other exceptions on network errors or a malformed answer.
QFuture<std::optional<Json>> SubidaTemas::post(const QString& ruta, const Json& campos) {
    Json cuerpo = {{"equipo", equipo().toStdString()},
                   {"version", kVersionApp},
                   {"edicion", funcionesEdicion().edicion == Edicion::party ? "party" : "pro"}};
    for (const auto& [k, v] : campos.items()) cuerpo[k] = v;
    QNetworkRequest peticion{QUrl(base_ + ruta)};
    peticion.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    auto promesa = futuro::promesa<std::optional<Json>>();
    QFuture<RespuestaHttp> f;
    try {
        f = cliente_->pedir(peticion, "POST", QByteArray::fromStdString(cuerpo.dump()),
                            LimitesHttp{plazos_.post, plazos_.post, plazos_.post});
    } catch (...) {
        // A request that cannot even start is reported through the future too, so callers handle
        // failures in one place.
        futuro::fallar(*promesa, std::current_exception());
        return promesa->future();
    }
    futuro::alTerminar(f, this, [promesa](QFuture<RespuestaHttp> r) {
        try {
            const RespuestaHttp res = r.result();
            if (res.estado == 429 || res.estado >= 500)
                throw Reintentable("status " + std::to_string(res.estado));
            if (res.estado != 200) {
                promesa->addResult(std::nullopt);
                promesa->finish();
                return;
            }
            Json j =
                Json::parse(res.cuerpo.constData(), res.cuerpo.constData() + res.cuerpo.size());
            if (!j.is_object()) throw std::runtime_error("the answer is not a JSON object");
            promesa->addResult(std::optional<Json>(std::move(j)));
            promesa->finish();
        } catch (...) {
            futuro::fallar(*promesa, std::current_exception());
        }
    });
    return promesa->future();
}

// The flag is set before the client closes, so callbacks of requests cut off by it find `cerrado_`
// true and leave the queue as it is. It is not reset, so no further pass can start.
void SubidaTemas::cerrar() {
    cerrado_ = true;
    reintento_.stop();
    if (cliente_) cliente_->cerrar();
}
