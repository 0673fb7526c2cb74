// The party's web server: opening it, the request handling and the state
// answer.
#include <QLoggingCategory>
#include <QPointer>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "comun/funciones_edicion.h"
#include "fiesta/error_fiesta.h"
#include "fiesta/fiesta.h"
#include "fiesta/pagina_fiesta.h"
#include "l10n/idioma.h"

Q_LOGGING_CATEGORY(lcFiesta, "velisto.fiesta")

using Json = nlohmann::ordered_json;

namespace {

// A failure that is not the party's: answered 400 "peticionNoValida" with
// the connection kept.
struct PeticionRota : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bounds, in UTF-16 units, for the client identifier that `_atender` reads from the parameter "c".
// It decides who owns a turn and whose vote is whose.
constexpr qsizetype minCliente = 8;
constexpr qsizetype maxCliente = 64;

std::string utf8(const QString& s) {
    return s.toStdString();
}

// The text form of a JSON value: a text as it stands, anything else as its
// compact JSON.
QString textoDe(const Json& v) {
    // Without this case a text would keep its JSON quotes: "abc" comes back as abc, while the
    // number 5 becomes the text 5.
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// An integer written as text: optional sign, white space around ignored,
// "0x" for hexadecimal. None when it does not parse.
std::optional<int> enteroDeTexto(const QString& texto) {
    // Steps in order: trim, sign, prefix, digits. " -0x1F " loses its blanks, then the sign, then
    // the prefix; 1F is read in base 16 as 31 and the result is -31.
    QString t = texto.trimmed();
    bool negativo = false;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        negativo = t.startsWith(u'-');
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))) {
        base = 16;
        t = t.mid(2);
    }
    // Catches an empty text as well as a lone sign or a bare "0x".
    if (t.isEmpty()) return std::nullopt;
    // `toLongLong` alone is more lenient: it would take a second sign or inner leading blanks, so
    // "+-5" or "- 5" would pass. The ASCII limit also turns away the digits of other scripts,
    // which `isDigit` accepts.
    for (const QChar c : t)
        if (!(base == 16 ? isxdigit(c.toLatin1()) : c.isDigit()) || c.unicode() > 0x7f)
            return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(negativo ? -v : v);
}

// A JSON integer is taken as is; a number with a fraction (2.0) does not
// parse; anything else by its text form.
std::optional<int> enteroDe(const Json& v) {
    if (v.is_number_integer()) {
        // Read by its own signedness: 18446744073709551615 taken as a signed 64-bit value would
        // turn into -1 and slip through the range check.
        const auto n = v.is_number_unsigned() ? static_cast<long double>(v.get<std::uint64_t>())
                                              : static_cast<long double>(v.get<std::int64_t>());
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(n);
    }
    if (v.is_number()) return std::nullopt;
    if (v.is_null()) return std::nullopt;
    // Only texts, booleans, arrays and objects get here. "7" gives 7; true becomes the text true
    // and does not parse.
    return enteroDeTexto(textoDe(v));
}

// A missing or unreadable "turno" becomes -1. Ids start at 1, so no turn matches: voting and
// changing the tone then report that the turn is gone, removing and raising do nothing.
int turnoDe(const Json& cuerpo) {
    const auto i = cuerpo.find("turno");
    if (i == cuerpo.end()) return -1;
    return enteroDe(*i).value_or(-1);
}

// None covers both a missing and an unreadable value, and the callers read it differently: a
// sign-up takes it as 0, a tone change leaves the turn's setting alone.
std::optional<int> ajusteDe(const Json& cuerpo) {
    const auto i = cuerpo.find("ajuste");
    if (i == cuerpo.end()) return std::nullopt;
    return enteroDe(*i);
}

RespuestaServidor respuestaJson(int estado, const Json& j) {
    return RespuestaServidor::json(estado, QByteArray::fromStdString(j.dump()));
}

// `cerrar` asks for the connection to be closed after the answer. The handlers set it for an
// ErrorFiesta and leave it off for other failures.
RespuestaServidor respuestaError(const QString& mensaje, bool cerrar) {
    RespuestaServidor r = respuestaJson(400, Json{{"error", utf8(mensaje)}});
    r.cerrar = cerrar;
    return r;
}

Json leerCuerpo(const QByteArray& bytes) {
    // Strict UTF-8 and JSON; an empty body is no JSON either.
    Json j;
    try {
        j = Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::exception& e) {
        // Wrapped so that malformed JSON is answered with the connection kept, whereas well-formed
        // JSON that is no object, such as [1], is refused below as an ErrorFiesta and closes it.
        throw PeticionRota(e.what());
    }
    if (!j.is_object()) throw ErrorFiesta(l10n::tr().peticionNoValida());
    return j;
}

}  // namespace

QFuture<void> Fiesta::abrir() {
    // Already open or disposed of: the caller gets a finished future, not an error.
    if (servidor_ || dispuesta_) {
        QPromise<void> listo;
        listo.start();
        listo.finish();
        return listo.future();
    }
    auto buscar = opciones_.buscarIp ? opciones_.buscarIp() : ipLocal();
    // With the party as context, the continuation runs in its thread and is dropped if the party
    // is destroyed while the address is still being looked up.
    return buscar.then(this, [this](const std::optional<QString>& ip) { abrirEn(ip); });
}

void Fiesta::abrirEn(const std::optional<QString>& ip) {
    // Checked again because the search may take time: two calls to `abrir` can both be waiting, or
    // `dispose` may have run meanwhile. The later arrival then leaves the running server alone.
    if (servidor_ || dispuesta_) return;
    ip_ = ip;
    if (!ip) throw ErrorFiesta(l10n::tr().esteEquipoNoEstaConectado());
    // Kept local until a port is open, so a failure leaves `servidor_` empty and `abrir` can be
    // tried again.
    auto servidor = std::make_unique<ServidorHttp>(opciones_.limites);
    QString ultimoFallo;
    bool abierto = false;
    for (const quint16 p : opciones_.puertos) {
        if (servidor->escuchar(opciones_.escucha, p)) {
            abierto = true;
            break;
        }
        // Overwritten at each refused port, so the message of the final error is that of the last
        // port tried.
        ultimoFallo = servidor->textoError();
    }
    if (!abierto) throw ErrorFiesta(l10n::tr().noPudoAbrirPaginaFiesta(ultimoFallo));
    servidor->ponerCabecerasComunes({{"Cache-Control", "no-store"},
                                     {"X-Content-Type-Options", "nosniff"},
                                     {"Referrer-Policy", "no-referrer"}});
    // The bare `this` relies on the party owning the server and closing it in `dispose` or in the
    // destructor.
    servidor->ponerManejador(
        [this](std::shared_ptr<IntercambioHttp> i) { _atender(std::move(i)); });
    servidor_ = std::move(servidor);
    // Comes after the server is stored, so a listener that asks for `direccion` at once already
    // gets the address.
    avisar();
}

std::optional<quint16> Fiesta::puerto() const {
    // None before opening and after disposal; both addresses depend on this and vanish with it.
    if (!servidor_ || !servidor_->escuchando()) return std::nullopt;
    return servidor_->puerto();
}

std::optional<QString> Fiesta::direccion() const {
    const auto p = puerto();
    if (!p || !ip_) return std::nullopt;
    return QStringLiteral("http://%1:%2/%3/").arg(*ip_).arg(*p).arg(fichaInvitado_);
}

std::optional<QString> Fiesta::direccionAnfitrion() const {
    const auto p = puerto();
    if (!p || !ip_) return std::nullopt;
    return QStringLiteral("http://%1:%2/%3/").arg(*ip_).arg(*p).arg(fichaAnfitrion_);
}

// Members are appended in the answer's order straight into each object's
// storage: the state is asked every 2 seconds by every guest, and a keyed
// insert would search every object's members each time.
Json Fiesta::estado(const QString& cliente, bool anfitrion) const {
    // The size is only a reservation. The counts passed below match the members put in, so the
    // storage is not moved while it fills.
    auto objeto = [](size_t miembros) {
        Json o(Json::value_t::object);
        o.get_ref<Json::object_t&>().reserve(miembros);
        return o;
    };
    // Appends without looking for an equal key, so each key must be put only once per object. It
    // works because an `ordered_json` object is a vector of pairs underneath.
    auto poner = [](Json& o, const char* clave, Json valor) {
        o.get_ref<Json::object_t&>().emplace_back(clave, std::move(valor));
    };
    // `textoEstado` writes the same members by hand. A member added, renamed or moved here must be
    // changed there too, or the two answers no longer agree.
    Json j = objeto(6);
    poner(j, "anfitrion", anfitrion);
    if (actual_) {
        Json a = objeto(2);
        poner(a, "nombre", utf8(actual_->nombre));
        poner(a, "titulo", utf8(actual_->titulo));
        poner(j, "actual", std::move(a));
    } else {
        poner(j, "actual", nullptr);
    }
    poner(j, "pausado", pausado_);
    poner(j, "tono", funcionesEdicion().tonoTurnos);
    Json cola(Json::value_t::array);
    const std::vector<Turnop> orden = this->cola();
    cola.get_ref<Json::array_t&>().reserve(orden.size());
    for (const Turnop& t : orden) {
        Json o = objeto(8);
        poner(o, "id", t->id);
        poner(o, "titulo", utf8(t->titulo));
        poner(o, "nombre", utf8(t->nombre));
        poner(o, "votos", t->votos.size());
        poner(o, "votado", t->votos.contains(cliente));
        poner(o, "mio", t->cliente == cliente);
        poner(o, "voz", nombreVozRapida(t->voz));
        poner(o, "ajuste", t->ajuste);
        cola.get_ref<Json::array_t&>().push_back(std::move(o));
    }
    poner(j, "cola", std::move(cola));
    Json ranking(Json::value_t::array);
    // The ranking is kept sorted by `anotar`, so the first ten entries are the ten best; the rest
    // stay in the party but are not sent.
    for (size_t i = 0; i < ranking_.size() && i < 10; ++i) {
        Json o = objeto(3);
        poner(o, "nombre", utf8(ranking_[i].nombre));
        poner(o, "titulo", utf8(ranking_[i].titulo));
        poner(o, "total", ranking_[i].total);
        ranking.get_ref<Json::array_t&>().push_back(std::move(o));
    }
    poner(j, "ranking", std::move(ranking));
    return j;
}

std::string Fiesta::textoEstado(const QString& cliente, bool anfitrion) const {
    // Built once per change: `avisar` empties the pieces. Code that alters turns, ranking or the
    // current singer without calling it would leave guests with the old text.
    if (!piezas_) {
        PiezasEstado p;
        // Asked for no client in particular: "anfitrion", "votado" and "mio" of this answer are
        // not used, only the members common to everybody.
        const Json e = estado(QString(), false);
        p.cabeza = ",\"actual\":" + e["actual"].dump() + ",\"pausado\":" + e["pausado"].dump() +
                   ",\"tono\":" + e["tono"].dump() + ",\"cola\":[";
        const std::vector<Turnop> orden = cola();
        for (size_t i = 0; i < orden.size(); ++i) {
            // Index i means the same turn in both lists, as `estado` sorted the same unchanged
            // turns by the same strict order.
            const Json& t = e["cola"][i];
            // Each turn's text is cut where "votado" and "mio" belong. The comma goes in front of
            // every piece but the first, so an empty queue gives a plain pair of brackets.
            p.cola.push_back(
                {orden[i],
                 (i ? "," : "") + std::string("{\"id\":") + t["id"].dump() +
                     ",\"titulo\":" + t["titulo"].dump() + ",\"nombre\":" + t["nombre"].dump() +
                     ",\"votos\":" + t["votos"].dump() + ",\"votado\":",
                 ",\"voz\":" + t["voz"].dump() + ",\"ajuste\":" + t["ajuste"].dump() + "}"});
        }
        p.pie = "],\"ranking\":" + e["ranking"].dump() + "}";
        piezas_ = std::move(p);
    }
    const auto si = [](bool b) { return b ? "true" : "false"; };
    std::string texto;
    // 160 bytes per turn is an estimate; a longer text merely makes the string grow.
    texto.reserve(piezas_->cabeza.size() + piezas_->pie.size() + piezas_->cola.size() * 160 + 32);
    texto += "{\"anfitrion\":";
    texto += si(anfitrion);
    texto += piezas_->cabeza;
    for (const PiezasEstado::Pieza& p : piezas_->cola) {
        texto += p.antes;
        // Two lookups per turn are all that is worked out for each client; the surrounding text is
        // copied as it is.
        texto += si(p.turno->votos.contains(cliente));
        texto += ",\"mio\":";
        texto += si(p.turno->cliente == cliente);
        texto += p.despues;
    }
    texto += piezas_->pie;
    return texto;
}

// Reading the library lists every song folder (some 40 ms for 2000 songs):
// too slow to repeat for every guest who opens the list and every sign-up.
Fiesta::ListaCanciones& Fiesta::lista() const {
    const auto& version = opciones_.versionCanciones;
    // Without a version source this never holds and the list is read anew at each call.
    if (lista_ && version && lista_->version == version()) return *lista_;
    ListaCanciones l;
    // Read before the list, so a change made meanwhile is never missed.
    if (version) l.version = version();
    l.canciones = canciones_();
    // Replaces list and prepared answer together, so an answer never outlives its list. References
    // from an earlier call become invalid here; do not hold one across another call. If
    // `canciones_` throws, this line is not reached and the previous list stays.
    lista_ = std::move(l);
    return *lista_;
}

const QByteArray& Fiesta::respuestaCanciones() const {
    ListaCanciones& l = lista();
    // Made on the first request after a reading of the list and then served from memory until the
    // list is read again.
    if (!l.respuesta) {
        Json canciones = Json::array();
        for (const CancionFiesta& c : l.canciones) canciones.push_back(c.toJson());
        l.respuesta = QByteArray::fromStdString(Json{{"canciones", std::move(canciones)}}.dump());
    }
    return *l.respuesta;
}

void Fiesta::_atender(std::shared_ptr<IntercambioHttp> intercambio) {
    const PeticionServidor& p = intercambio->peticion();
    QStringList segmentos = p.segmentos;
    // Leading, trailing and doubled slashes leave empty segments; without them the token is at 0
    // and the action at 1, so "/TOKEN/estado" gives the action "estado".
    segmentos.removeAll(QString());
    if (segmentos.isEmpty() || (segmentos[0] != fichaInvitado_ && segmentos[0] != fichaAnfitrion_))
        return intercambio->responder(RespuestaServidor::texto(404, l10n::tr().noEncontrado()));
    // The token in the path is what tells host from guest; nothing in the query or the body can
    // change it.
    const bool anfitrion = segmentos[0] == fichaAnfitrion_;
    const QString accion = segmentos.size() > 1 ? segmentos[1] : QString();
    try {
        if (p.metodo == "GET" && accion.isEmpty()) {
            // The final slash matters to browsers: without it, relative addresses in the page
            // would resolve against the root and lose the token. The other case is therefore
            // redirected.
            if (p.ruta.endsWith('/')) {
                RespuestaServidor r = RespuestaServidor::con(200, "text/html; charset=utf-8",
                                                             paginaFiesta().toUtf8());
                r.cabeceras.emplace_back("Content-Security-Policy",
                                         "default-src 'none'; script-src 'unsafe-inline'; "
                                         "style-src 'unsafe-inline'; connect-src 'self'");
                return intercambio->responder(std::move(r));
            }
            // Built from the token, not from the raw path: "//TOKEN" would
            // otherwise send the browser to another host.
            RespuestaServidor r = RespuestaServidor::vacia(301);
            r.cabeceras.emplace_back("Location", ("/" + segmentos[0] + "/").toUtf8());
            return intercambio->responder(std::move(r));
        }
        // Answered before the client check, like the page itself, as neither depends on who is
        // asking.
        if (p.metodo == "GET" && accion == QLatin1String("canciones"))
            return intercambio->responder(RespuestaServidor::json(200, respuestaCanciones()));
        // A missing parameter becomes an empty text, fails the length check and is refused like
        // one that is too short.
        const QString cliente = p.parametro(QStringLiteral("c")).value_or(QString());
        if (cliente.size() < minCliente || cliente.size() > maxCliente)
            throw ErrorFiesta(l10n::tr().recargaPagina());
        if (p.metodo == "GET" && accion == QLatin1String("estado"))
            return intercambio->responder(RespuestaServidor::json(
                200, QByteArray::fromStdString(textoEstado(cliente, anfitrion))));
        if (p.metodo != "POST") return intercambio->responder(RespuestaServidor::vacia(405));
        // Returns before the body has arrived if it must wait, so the callback in there catches
        // its own failures; the handlers below cannot cover a later run.
        atenderAccion(intercambio, accion, cliente, anfitrion);
    } catch (const ErrorFiesta& e) {
        intercambio->responder(respuestaError(e.mensaje(), true));
    } catch (const std::exception& e) {
        qCInfo(lcFiesta, "%s refused: %s", qPrintable(accion), e.what());
        intercambio->responder(respuestaError(l10n::tr().peticionNoValida(), false));
    }
}

// The body is read first; the party is changed and answered when it has
// arrived, in one go.
void Fiesta::atenderAccion(const std::shared_ptr<IntercambioHttp>& intercambio,
                           const QString& accion, const QString& cliente, bool anfitrion) {
    // The party may be destroyed before the body arrives; this pointer then reads as null. The
    // exchange is captured by shared pointer and stays alive until the callback is done.
    QPointer<Fiesta> yo(this);
    intercambio->leerCuerpo(
        opciones_.maxCuerpo, [yo, intercambio, accion, cliente, anfitrion](
                                 IntercambioHttp::Cuerpo resultado, QByteArray bytes) {
            // No answer is sent: `dispose` has closed the server and dropped its connections.
            if (!yo || yo->dispuesta_) return;
            Fiesta& f = *yo;
            try {
                if (resultado == IntercambioHttp::Cuerpo::demasiadoGrande)
                    throw ErrorFiesta(l10n::tr().peticionDemasiadoGrande());
                const Json cuerpo = leerCuerpo(bytes);
                if (accion == QLatin1String("apuntar")) {
                    const auto c = cuerpo.find("cancion");
                    const QString cancion = c == cuerpo.end() ? QString() : textoDe(*c);
                    const auto n = cuerpo.find("nombre");
                    // Null is treated as missing, so `apuntar` asks for a name; its text form
                    // would otherwise sign up a singer called "null".
                    const QString nombre =
                        (n == cuerpo.end() || n->is_null()) ? QString() : textoDe(*n);
                    VozRapida voz = VozRapida::original;
                    // Missing or null means the original voice; any other value that is not a text
                    // is refused before the party changes.
                    if (const auto v = cuerpo.find("voz"); v != cuerpo.end() && !v->is_null()) {
                        if (!v->is_string()) throw PeticionRota("voz is not a text");
                        voz = vozRapidaDe(v->get<std::string>());
                    }
                    f.apuntar(cancion, nombre, cliente, voz, ajusteDe(cuerpo).value_or(0));
                } else if (accion == QLatin1String("tono")) {
                    std::optional<VozRapida> voz;
                    // Unlike in a sign-up, missing and null differ: missing keeps the turn's
                    // voice, null sets it back to the original.
                    if (const auto v = cuerpo.find("voz"); v != cuerpo.end())
                        voz = v->is_null() ? VozRapida::original : vozRapidaDe(textoDe(*v));
                    f.cambiarTono(turnoDe(cuerpo), cliente, ajusteDe(cuerpo), anfitrion, voz);
                } else if (accion == QLatin1String("votar")) {
                    f.votar(turnoDe(cuerpo), cliente);
                } else if (accion == QLatin1String("quitar")) {
                    f.quitar(turnoDe(cuerpo), cliente, anfitrion);
                } else if (accion == QLatin1String("subir") && anfitrion) {
                    // The host's right is part of the condition, so a guest who sends "subir" or
                    // "orden" ends in the last branch and gets 404, just as for an unknown action.
                    f.subir(turnoDe(cuerpo));
                } else if (accion == QLatin1String("orden") && anfitrion) {
                    const auto o = cuerpo.find("orden");
                    // A missing order, one that is not a text and an unknown word all end as none,
                    // and share one refusal.
                    const auto orden = (o != cuerpo.end() && o->is_string())
                                           ? ordenDe(o->get<std::string>())
                                           : std::nullopt;
                    if (!orden) throw ErrorFiesta(l10n::tr().ordenDesconocida());
                    f.ordenar(*orden);
                } else {
                    return intercambio->responder(RespuestaServidor::vacia(404));
                }
                // The reply carries the state after the change, so the client sees its effect
                // without waiting for its next request.
                intercambio->responder(RespuestaServidor::json(
                    200, QByteArray::fromStdString(f.textoEstado(cliente, anfitrion))));
            } catch (const ErrorFiesta& e) {
                intercambio->responder(respuestaError(e.mensaje(), true));
            } catch (const std::exception& e) {
                qCInfo(lcFiesta, "%s refused: %s", qPrintable(accion), e.what());
                intercambio->responder(respuestaError(l10n::tr().peticionNoValida(), false));
            } catch (...) {
                // Takes whatever is not a `std::exception`, so that the client is still answered
                // and nothing is thrown out of the callback.
                intercambio->responder(respuestaError(l10n::tr().peticionNoValida(), false));
            }
        });
}
