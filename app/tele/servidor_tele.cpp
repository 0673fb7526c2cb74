/*
 * Serves the song library to TV apps over HTTP and answers their UDP discovery datagrams. abrir()
 * binds HTTP first and discovery second; requests then enter through atender(), which lets pairing
 * in without a token and asks for a bearer token on the other v1 routes. Pairing trades the
 * current code for a random token, and teles.json keeps only its SHA-256, against which
 * autorizado() checks later requests. Song lists and downloads share one kept listing, replaced by
 * listar(). Malformed requests and unreadable songs surface as exceptions, answered with 400.
 */
#include "tele/servidor_tele.h"

#include <zip.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <nlohmann/json.hpp>

#include "comun/errores.h"
#include "comun/escritura_atomica.h"
#include "comun/respondedor_descubrimiento.h"
#include "comun/texto_limpio.h"
#include "paquete/ruta_paquete.h"
#include "tele/error_tele.h"

Q_LOGGING_CATEGORY(lcTele, "velisto.tele")

using Json = nlohmann::ordered_json;

namespace {

// The fixed Spanish texts of the protocol.
const char* const noValida = "petición no válida";
const char* const demasiadoGrande = "petición demasiado grande";
const char* const sinEmparejar = "tele sin emparejar";
const char* const incorrecto = "código incorrecto";
const char* const yaNoEsta = "esa canción ya no está";
const char* const noEncontrado = "no encontrado";

constexpr qsizetype maxNombre = 30;

RespuestaServidor respuesta(int estado, const Json& j) {
    return RespuestaServidor::json(estado, QByteArray::fromStdString(j.dump()));
}
RespuestaServidor error(int estado, const char* texto) {
    return respuesta(estado, Json{{"error", texto}});
}

// Gives 64 lowercase hex digits. The same form serves as the fingerprint of a token and as the
// version of a song, so changing it would unpair the TVs already stored in teles.json.
QString hexSha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Text comes back without quotes, any other value as its JSON text: the number 4821 gives "4821",
// the same as the string "4821", and a null gives "null".
QString textoDe(const Json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// A failure while answering that is no refusal of the protocol.
struct Invalida : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A ZIP archive built in memory; libzip's own buffer source, kept past
// zip_close so the finished archive can be read back.
class ZipEnMemoria {
  public:
    // A constructor that throws never reaches the destructor, so the failure path has to free the
    // source itself. libzip takes over the source only when the open succeeds.
    ZipEnMemoria() {
        zip_error_t e;
        zip_error_init(&e);
        fuente_ = zip_source_buffer_create(nullptr, 0, 0, &e);
        if (fuente_) zip_ = zip_open_from_source(fuente_, ZIP_TRUNCATE, &e);
        if (!zip_) {
            const std::string texto = zip_error_strerror(&e);
            zip_error_fini(&e);
            if (fuente_) zip_source_free(fuente_);
            throw Invalida("zip: " + texto);
        }
        zip_error_fini(&e);
        // The open archive owns one reference and zip_close drops it. This second one belongs to
        // the object, keeps the finished bytes readable in cerrar() and is released by the
        // destructor.
        zip_source_keep(fuente_);
    }
    ~ZipEnMemoria() {
        // Still set only when cerrar() was not reached or zip_close failed; discarding frees the
        // archive without writing it.
        if (zip_) zip_discard(zip_);
        zip_source_free(fuente_);
    }
    void anadir(const QString& nombre, QByteArray datos, bool guardar) {
        // Growing the vector moves the QByteArray objects but not their heap buffers, so the
        // pointers handed to libzip earlier stay valid.
        datos_.push_back(std::move(datos));  // libzip reads it at zip_close
        const QByteArray& d = datos_.back();
        zip_source_t* s =
            zip_source_buffer(zip_, d.constData(), static_cast<zip_uint64_t>(d.size()), 0);
        if (!s) throw Invalida(zip_strerror(zip_));
        // On success the archive owns `s`; on failure it is still ours and must be freed here.
        // Without an overwrite flag, a name already in the archive is a failure, so callers must
        // pass distinct names.
        const zip_int64_t i = zip_file_add(zip_, nombre.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        if (i < 0) {
            zip_source_free(s);
            throw Invalida(zip_strerror(zip_));
        }
        zip_set_file_compression(zip_, static_cast<zip_uint64_t>(i),
                                 guardar ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    QByteArray cerrar() {
        if (zip_close(zip_) != 0) throw Invalida(zip_strerror(zip_));
        // A successful zip_close has already freed the archive, and the destructor must not
        // discard it again.
        zip_ = nullptr;
        // The files are in the archive now: let them go before the read-back
        // copy, so a build holds at most two copies of the package.
        datos_.clear();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(fuente_, &st) != 0 || zip_source_open(fuente_) != 0)
            throw Invalida("zip: read back");
        QByteArray salida(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_source_read(fuente_, salida.data(), st.size);
        zip_source_close(fuente_);
        // The buffer was left uninitialised, so anything less than the full size would hand out
        // garbage at its end.
        if (n != static_cast<zip_int64_t>(st.size)) throw Invalida("zip: short read");
        return salida;
    }

  private:
    zip_source_t* fuente_ = nullptr;
    zip_t* zip_ = nullptr;
    std::vector<QByteArray> datos_;
};

QByteArray leerDeCancion(const Cancion& c, const QString& nombre) {
    return leerArchivo(c.ruta(nombre));
}

// The song's id when it is text; a song of another id type can never be the
// text of a path segment.
std::optional<QString> idDe(const Cancion& c) {
    try {
        return c.id();
    } catch (const ErrorTipoDatos&) {
        return std::nullopt;
    }
}

// The song in `carpeta` when it still opens with that id and the library
// would still list it (it leaves out songs without a text title).
std::optional<Cancion> abrirSiSigue(const QString& carpeta, const QString& id) {
    try {
        Cancion c = Cancion::abrir(carpeta);
        // An id that is not text compares as an empty optional, which differs from every requested
        // id. The titulo() call that follows is made only for its exception, which the catch turns
        // into "no song".
        if (idDe(c) != id) return std::nullopt;
        (void)c.titulo();
        return c;
    } catch (const ErrorVelisto&) {
        return std::nullopt;
    }
}

}  // namespace

// Only stores its arguments; nothing is bound until abrir(). `codigo_` reads its pauses from the
// member `opciones_`, because the parameter has been moved from by then, so `opciones_` must stay
// declared before `codigo_`.
ServidorTele::ServidorTele(Canciones canciones, QString carpeta, OpcionesTele opciones,
                           QObject* padre)
    : QObject(padre),
      canciones_(std::move(canciones)),
      carpeta_(std::move(carpeta)),
      opciones_(std::move(opciones)),
      codigo_(opciones_.pausaInicial, opciones_.pausaMaxima) {}

ServidorTele::~ServidorTele() {
    cerrar();
}

QString ServidorTele::nombreEquipo() const {
    return opciones_.nombreEquipo.isEmpty() ? QHostInfo::localHostName() : opciones_.nombreEquipo;
}

QString ServidorTele::rutaTeles() const {
    return QDir(carpeta_).filePath(QStringLiteral("teles.json"));
}

quint16 ServidorTele::puertoDescubrimiento() const {
    return udp_ ? udp_->puerto() : 0;
}

std::optional<quint16> ServidorTele::puerto() const {
    if (!http_) return std::nullopt;
    return http_->puerto();
}

// Tries the ports in order and keeps the server in a local until one of them binds. When all fail,
// the local is destroyed by the throw and `http_` stays empty, so abrir() can be called again.
void ServidorTele::abrir() {
    if (http_) return;
    auto http = std::make_unique<ServidorHttp>(opciones_.limites);
    QString ultimo;
    bool abierto = false;
    for (const quint16 p : opciones_.puertos) {
        if (http->escuchar(opciones_.escucha, p)) {
            abierto = true;
            break;
        }
        ultimo = http->textoError();
    }
    if (!abierto) throw ErrorTele(ultimo);
    http->ponerCabecerasComunes({{"Cache-Control", "no-store"}});
    http->ponerManejador([this](std::shared_ptr<IntercambioHttp> i) { atender(std::move(i)); });
    http_ = std::move(http);

    // Comes after `http_` is set because the discovery answer contains the HTTP port. A failure
    // here is only logged: a TV that already knows the address can still connect.
    auto udp = std::make_unique<RespondedorDescubrimiento>(
        QStringLiteral("VELISTO-TELE?"), [this] { return respuestaDescubrimiento(); });
    if (udp->abrir(opciones_.escucha, opciones_.puertoDescubrimiento))
        udp_ = std::move(udp);
    else
        qCInfo(lcTele, "discovery off: %s", qPrintable(udp->textoError()));
    Q_EMIT cambiado();
}

void ServidorTele::cerrar() {
    if (!http_ && !udp_) return;
    // Discovery goes first: its answer dereferences puerto(), which is empty once `http_` has been
    // released.
    udp_.reset();
    if (http_) {
        http_->cerrar();
        http_.release()->deleteLater();  // may be inside one of its calls
    }
    Q_EMIT cambiado();
}

QByteArray ServidorTele::respuestaDescubrimiento() const {
    Json j;
    j["nombre"] = nombreEquipo().toStdString();
    j["puerto"] = *puerto();
    j["version"] = 1;
    return QByteArray::fromStdString(j.dump());
}

// All or nothing: a missing file, broken JSON or a single entry that is not an object gives an
// empty list, and then no token is accepted. A missing field in an entry reads as the text "null".
std::vector<TeleEmparejada> ServidorTele::teles() const {
    std::vector<TeleEmparejada> lista;
    try {
        const QByteArray bytes = leerArchivo(rutaTeles());
        const Json j = Json::parse(bytes.constBegin(), bytes.constEnd());
        const Json& t = j.at("teles");
        if (!t.is_array()) return {};
        for (const Json& o : t) {
            if (!o.is_object()) return {};
            auto campo = [&o](const char* k) {
                return o.contains(k) ? textoDe(o[k]) : QStringLiteral("null");
            };
            lista.push_back({campo("nombre"), campo("huella"), campo("fecha")});
        }
    } catch (...) {
        return {};
    }
    return lista;
}

// Replaces the whole file, so callers pass the complete list, not just the change. The folder may
// not exist before the first pairing, hence mkpath.
void ServidorTele::escribirTeles(const std::vector<TeleEmparejada>& teles) {
    Json lista = Json::array();
    for (const TeleEmparejada& t : teles)
        lista.push_back(Json{{"nombre", t.nombre.toStdString()},
                             {"huella", t.huella.toStdString()},
                             {"fecha", t.fecha.toStdString()}});
    QDir().mkpath(carpeta_);
    escribirAtomicamente(rutaTeles(), QByteArray::fromStdString(Json{{"teles", lista}}.dump()));
    Q_EMIT cambiado();
}

void ServidorTele::olvidar(const TeleEmparejada& tele) {
    std::vector<TeleEmparejada> quedan = teles();
    // Matches on the fingerprint alone, since two TVs may carry the same name.
    std::erase_if(quedan, [&](const TeleEmparejada& t) { return t.huella == tele.huella; });
    escribirTeles(quedan);
}

// No header, another scheme or an empty token simply means not authorized, which atender() answers
// with 401. A repeated header throws instead and ends as 400. The file is read again for each
// request, so a forgotten TV is refused from its next request on.
bool ServidorTele::autorizado(const PeticionServidor& p) const {
    const QList<QByteArray> valores = p.valores("authorization");
    if (valores.size() > 1) throw Invalida("two authorization headers");
    const QByteArray valor = valores.value(0);
    if (!valor.startsWith("Bearer ")) return false;
    const QByteArray ficha = valor.mid(7).trimmed();
    if (ficha.isEmpty()) return false;
    const QString huella = hexSha256(ficha);
    for (const TeleEmparejada& t : teles())
        if (t.huella == huella) return true;
    return false;
}

void ServidorTele::atender(std::shared_ptr<IntercambioHttp> intercambio) {
    const PeticionServidor& p = intercambio->peticion();
    const QStringList& s = p.segmentos;  // empty segments count here
    try {
        // Must come before the token check, since a TV that is pairing has no token yet. Another
        // method on the same path falls through and needs one.
        if (s.size() >= 2 && s[0] == QLatin1String("v1") && s[1] == QLatin1String("emparejar") &&
            p.metodo == "POST")
            return emparejar(intercambio);
        if (s.size() >= 2 && s[0] == QLatin1String("v1")) {
            // Checked before the route is matched, so without a token an unknown v1 path gives 401
            // and not 404.
            if (!autorizado(p)) return intercambio->responder(error(401, sinEmparejar));
            if (p.metodo == "GET" && s.size() == 2 && s[1] == QLatin1String("canciones"))
                return intercambio->responder(listaCanciones());
            // The suffix is 8 characters long: for "abc.velisto", chopped(8) leaves the id "abc".
            if (p.metodo == "GET" && s.size() == 3 && s[1] == QLatin1String("canciones") &&
                s[2].endsWith(QLatin1String(".velisto")))
                return enviarPaquete(intercambio, s[2].chopped(8));
        }
        intercambio->responder(error(404, noEncontrado));
    } catch (const std::exception& e) {
        qCInfo(lcTele, "request refused: %s", e.what());
        intercambio->responder(error(400, noValida));
    }
}

// The body is delivered to a callback that may run after the server is gone, hence the QPointer.
// It also needs its own catch, because the one in atender() covers only what is thrown before this
// method returns.
void ServidorTele::emparejar(const std::shared_ptr<IntercambioHttp>& intercambio) {
    QPointer<ServidorTele> yo(this);
    intercambio->leerCuerpo(opciones_.maxCuerpo,
                            [yo, intercambio](IntercambioHttp::Cuerpo c, QByteArray b) {
                                if (!yo) return;
                                if (c == IntercambioHttp::Cuerpo::demasiadoGrande)
                                    return intercambio->responder(error(400, demasiadoGrande));
                                try {
                                    yo->alPedirEmparejar(intercambio, std::move(b));
                                } catch (const std::exception& e) {
                                    qCInfo(lcTele, "pairing refused: %s", e.what());
                                    intercambio->responder(error(400, noValida));
                                }
                            });
}

void ServidorTele::alPedirEmparejar(const std::shared_ptr<IntercambioHttp>& intercambio,
                                    QByteArray cuerpo) {
    Json j;
    try {
        j = Json::parse(cuerpo.constBegin(), cuerpo.constEnd());  // strict UTF-8
    } catch (const Json::exception& e) {
        // A malformed body leaves here before the code is looked at, so it does not count as a
        // wrong attempt. An object without "codigo" does count.
        throw Invalida(e.what());
    }
    if (!j.is_object()) throw Invalida("not an object");
    // During a pause after a renewal every attempt is refused, unchecked and
    // uncounted.
    if (codigo_.enPausa()) return intercambio->responder(error(403, incorrecto));
    const QString dado = j.contains("codigo") ? textoDe(j["codigo"]).trimmed() : QString();
    if (!j.contains("codigo") || dado != codigo_.codigo()) {
        if (codigo_.fallo()) Q_EMIT cambiado();
        return intercambio->responder(error(403, incorrecto));
    }
    codigo_.acierto();
    QByteArray azar(32, Qt::Uninitialized);
    // Eight 32-bit words fill the 32 bytes exactly; in unpadded base64url they make a token of 43
    // characters. Buffer size and word count must change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(azar.data()), 8);
    const QByteArray ficha =
        azar.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QString nombre = QStringLiteral("Tele");
    if (j.contains("nombre") && !j["nombre"].is_null())
        nombre = limpiarTexto(textoDe(j["nombre"]), maxNombre);
    if (nombre.isEmpty()) nombre = QStringLiteral("Tele");

    std::vector<TeleEmparejada> lista = teles();
    lista.push_back(
        {nombre, hexSha256(ficha), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)});
    // Stored before the reply goes out, so the TV never holds a token the list lacks. The token
    // itself leaves only in this reply and cannot be recovered from teles.json.
    escribirTeles(lista);
    codigo_.renovar();
    // escribirTeles() has already signalled, but before renovar(); this second signal makes
    // listeners read the code again.
    Q_EMIT cambiado();
    Json r;
    r["ficha"] = ficha.toStdString();
    r["nombre"] = nombreEquipo().toStdString();
    intercambio->responder(respuesta(200, r));
}

// Without a count function this is always false, so the kept listing is never taken as current.
bool ServidorTele::vigente() const {
    return listado_ && opciones_.versionCanciones &&
           listado_->version == opciones_.versionCanciones();
}

// Fills a local and stores it last, so an exception from the library leaves the previous listing
// in place. Replacing it also drops the cached song list answer, and references from an earlier
// call then show the new content.
ServidorTele::Listado& ServidorTele::listar() {
    Listado l;
    // Read before the list, so a change made meanwhile is never missed.
    if (opciones_.versionCanciones) l.version = opciones_.versionCanciones();
    const std::vector<Cancion> canciones = canciones_();
    l.carpetas.reserve(canciones.size());
    l.porId.reserve(static_cast<qsizetype>(canciones.size()));
    for (const Cancion& c : canciones) {
        l.carpetas.push_back(c.carpeta());
        // With a duplicated id the first song in library order wins. Songs without a text id stay
        // in `carpetas`, so they are listed but cannot be looked up.
        if (const auto id = idDe(c); id && !l.porId.contains(*id)) l.porId.insert(*id, c.carpeta());
    }
    listado_ = std::move(l);
    return *listado_;
}

std::optional<Cancion> ServidorTele::buscar(const QString& id) {
    bool listada = false;
    if (listado_) {
        if (const auto i = listado_->porId.constFind(id); i != listado_->porId.constEnd()) {
            // Stays true even when the folder no longer opens as that song. That is what lets the
            // search go on to a new listing although the count has not moved.
            listada = true;
            if (auto c = abrirSiSigue(*i, id)) return c;
        }
    }
    // An id the current listing lacks is no song of the library: only a
    // moved count, or a listed folder that no longer holds its song, is
    // worth a new listing.
    if (!listada && vigente()) return std::nullopt;
    // One new listing is the limit: if its folder does not open either, the answer is none.
    const Listado& l = listar();
    if (const auto i = l.porId.constFind(id); i != l.porId.constEnd()) return abrirSiSigue(*i, id);
    return std::nullopt;
}

// Works on a reference into `listado_`, so the array built here is kept for later requests. It is
// stored only after the loop has finished: a manifest that throws midway leaves it unset, and the
// next request builds it again.
RespuestaServidor ServidorTele::listaCanciones() {
    Listado& l = vigente() ? *listado_ : listar();
    if (!l.canciones) {
        Json lista = Json::array();
        for (const QString& carpeta : l.carpetas) {
            const QByteArray bytes =
                leerArchivo(QDir(carpeta).filePath(QStringLiteral("manifest.json")));
            Json m;
            try {
                m = Json::parse(bytes.constBegin(), bytes.constEnd());
            } catch (const Json::exception& e) {
                throw Invalida(e.what());
            }
            if (!m.is_object() || !m.contains("duracion_s") || !m["duracion_s"].is_number() ||
                !m.contains("sha256") || !m["sha256"].is_object())
                throw Invalida("manifest without duracion_s or sha256");
            Json o;
            // An id that is not text is sent as its JSON text: 12 becomes "12", a missing one
            // "null".
            o["id"] = m.value("id", Json()).is_string()
                          ? m["id"]
                          : Json(textoDe(m.value("id", Json())).toStdString());
            o["titulo"] = m.value("titulo", Json());
            if (m.contains("artista") && !m["artista"].is_null()) o["artista"] = m["artista"];
            // Converted so that the reply always carries a floating-point number: 200 in the
            // manifest goes out as 200.0.
            o["duracion_s"] = m["duracion_s"].get<double>();
            // Hashes the manifest's raw bytes, so any edit to it, even in spacing, gives the song
            // a new version.
            o["version"] = hexSha256(bytes).toStdString();
            lista.push_back(std::move(o));
        }
        // Only the array is cached; the computer's name is read for each reply, so a change of
        // name shows without a new listing.
        l.canciones = lista.dump();
    }
    // The same bytes as {"nombre": ..., "canciones": [...]} dumped whole.
    std::string texto = "{\"nombre\":" + Json(nombreEquipo().toStdString()).dump() +
                        ",\"canciones\":" + *l.canciones + "}";
    return RespuestaServidor::json(200, QByteArray::fromStdString(texto));
}

QByteArray ServidorTele::empaquetar(const Cancion& cancion) {
    const QByteArray manifiesto = leerDeCancion(cancion, QStringLiteral("manifest.json"));
    Json m;
    try {
        m = Json::parse(manifiesto.constBegin(), manifiesto.constEnd());
    } catch (const Json::exception& e) {
        throw Invalida(e.what());
    }
    if (!m.is_object() || !m.contains("sha256") || !m["sha256"].is_object())
        throw Invalida("manifest without sha256");
    ZipEnMemoria zip;
    // Packed as read from disk, not dumped again, so its SHA-256 equals the "version" that the
    // song list gives for the same manifest.
    zip.anadir(QStringLiteral("manifest.json"), manifiesto, false);
    // Starts with the manifest so that a "sha256" key naming it does not add it twice. Names are
    // compared after normalising, since two different keys may come down to the same path.
    std::set<QString> puestos{QStringLiteral("manifest.json")};
    for (const auto& [clave, valor] : m["sha256"].items()) {
        // Keys become paths and entry names: only plain relative ones.
        const auto nombre = normalizarRutaPaquete(QString::fromStdString(clave));
        if (!nombre || !puestos.insert(*nombre).second) continue;
        const QString ruta = cancion.ruta(*nombre);
        if (!QFile::exists(ruta)) continue;
        zip.anadir(*nombre, leerArchivo(ruta), nombre->endsWith(QLatin1String(".opus")));
    }
    return zip.cerrar();
}

void ServidorTele::enviarPaquete(const std::shared_ptr<IntercambioHttp>& intercambio,
                                 const QString& id) {
    std::optional<Cancion> cancion = buscar(id);
    if (!cancion) return intercambio->responder(error(404, yaNoEsta));
    // The id stays in `enviando` until the last byte has left, or the
    // transfer failed.
    enviando_.insert(id);
    Q_EMIT cambiado();
    QPointer<ServidorTele> yo(this);
    // Erasing through the iterator removes one entry; erase(id) would remove every transfer of the
    // same song. The transfer may also end after the server is gone, hence the QPointer.
    auto fin = [yo, id](bool) {
        if (!yo) return;
        const auto i = yo->enviando_.find(id);
        if (i == yo->enviando_.end()) return;
        yo->enviando_.erase(i);
        Q_EMIT yo->cambiado();
    };
    QByteArray paquete;
    try {
        paquete = empaquetar(*cancion);
    } catch (...) {
        // No reply carries `fin` yet, so the entry is taken out here before the exception goes on
        // to atender(), which answers 400.
        fin(false);
        throw;
    }
    RespuestaServidor r = RespuestaServidor::con(200, "application/zip", std::move(paquete));
    r.alTerminar = fin;
    intercambio->responder(std::move(r));
    if (!intercambio->vivo()) fin(false);
}
