/*
 * Gets a song's translation from its cache file or, failing that, from the cloud service.
 * obtener() tries guardada() first; on a miss it sends the lyric lines, adds those same lines to
 * the reply, checks the count and writes the cache before delivering the result. Both paths read
 * through json(), so the cache and the reply obey the same shape rules. The lyric texts stored in
 * the file act as its key: a changed line makes the cache a miss.
 */
#include "nube/traduccion.h"

#include <QLocale>

#include "comun/escritura_atomica.h"
#include "comun/futuro.h"
#include "l10n/idioma.h"
#include "nube/error_nube.h"
#include "nube/info_nube.h"
#include "nube/nube.h"
#include "paquete/cancion.h"
#include "paquete/letra.h"

namespace {

// An element that is not a string becomes its JSON text (12 gives "12"), so the list keeps its
// length and a comparison with the lyrics can decide.
QString texto(const Json& j) {
    return j.is_string() ? QString::fromStdString(j.get<std::string>())
                         : QString::fromStdString(j.dump());
}

std::optional<QString> opcional(const Json& j, const char* nombre) {
    const auto it = j.find(nombre);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw ErrorTipoDatos(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(nombre)));
    return QString::fromStdString(it->get<std::string>());
}

// Unlike opcional(), null is an error here, just as a missing member is.
QString requerido(const Json& j, const char* nombre) {
    const auto it = j.find(nombre);
    if (it == j.end() || !it->is_string())
        throw ErrorTipoDatos(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(nombre)));
    return QString::fromStdString(it->get<std::string>());
}

// Keeps the order and number of the lyric lines, because translations are matched to them by
// position.
QStringList textosDe(const Letra& letra) {
    QStringList t;
    t.reserve(static_cast<qsizetype>(letra.lineas.size()));
    for (const auto& l : letra.lineas) t.push_back(l.texto);
    return t;
}

// An absent text is written as null, which opcional() reads back as absent.
Json opcionalJson(const std::optional<QString>& t) {
    return t ? Json(t->toStdString()) : Json(nullptr);
}

}  // namespace

Traduccion Traduccion::json(const Json& j) {
    if (!j.is_object()) throw ErrorTipoDatos(QStringLiteral("a translation is not an object"));
    Traduccion t;
    t.origen = requerido(j, "origen");
    t.destino = requerido(j, "destino");
    t.modelo = opcional(j, "modelo").value_or(QString());
    // May be missing: the list then stays empty, and guardada() refuses it for lyrics that have
    // lines.
    if (const auto it = j.find("textos"); it != j.end()) {
        if (!it->is_array()) throw ErrorTipoDatos(QStringLiteral("\"textos\" is not a list"));
        for (const Json& e : *it) t.textos.push_back(texto(e));
    }
    const auto l = j.find("lineas");
    if (l == j.end() || !l->is_array())
        throw ErrorTipoDatos(QStringLiteral("\"lineas\" is not a list"));
    t.lineas.reserve(l->size());
    for (const Json& e : *l) {
        if (!e.is_object()) throw ErrorTipoDatos(QStringLiteral("a line is not an object"));
        t.lineas.push_back(LineaTraducida{opcional(e, "t"), opcional(e, "p")});
    }
    return t;
}

Json Traduccion::toJson() const {
    Json j = Json::object();
    j["origen"] = origen.toStdString();
    j["destino"] = destino.toStdString();
    j["modelo"] = modelo.toStdString();
    // Written as a constant; json() does not read it back.
    j["automatica"] = true;
    Json t = Json::array();
    for (const QString& s : textos) t.push_back(s.toStdString());
    j["textos"] = std::move(t);
    Json l = Json::array();
    for (const auto& e : lineas) {
        Json o = Json::object();
        o["t"] = opcionalJson(e.t);
        o["p"] = opcionalJson(e.p);
        l.push_back(std::move(o));
    }
    j["lineas"] = std::move(l);
    return j;
}

QString Traduccion::idiomaUsuario() {
    // QLocale() is the interface language the root sets; the user's own
    // language is the system's.
    const QString nombre = QLocale::system().name();
    // A name without an underscore, such as "C", comes back whole.
    return nombre.section(QLatin1Char('_'), 0, 0);
}

bool Traduccion::disponible(const Cancion& cancion, const Letra& letra) {
    return InfoNube::de(cancion).has_value() && !letra.idioma.isEmpty() &&
           letra.idioma != idiomaUsuario();
}

// A missing, unreadable or malformed file is an ordinary miss, never an error for the caller, so
// obtener() can go on to ask the service.
std::optional<Traduccion> Traduccion::guardada(const Cancion& cancion, const Letra& letra,
                                               const QString& destino) {
    try {
        const QByteArray b = leerArchivo(cancion.ruta(QStringLiteral("traduccion.json")));
        // The final `false` turns off parse exceptions; broken text gives a discarded value
        // instead.
        const Json j = Json::parse(b.constData(), b.constData() + b.size(), nullptr, false);
        if (j.is_discarded()) return std::nullopt;
        Traduccion t = json(j);
        if (t.destino != (destino.isEmpty() ? idiomaUsuario() : destino)) return std::nullopt;
        // Must come before the loop, which indexes `textos` by lyric line: with 3 lines and 2
        // stored texts, i = 2 would run past the end.
        if (t.textos.size() != static_cast<qsizetype>(letra.lineas.size())) return std::nullopt;
        for (size_t i = 0; i < letra.lineas.size(); ++i)
            if (t.textos[static_cast<qsizetype>(i)] != letra.lineas[i].texto) return std::nullopt;
        return t;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A cache hit returns a finished future without a request. Otherwise the song needs a cloud
// record, since the request names its job.
QFuture<Traduccion> Traduccion::obtener(Nube& nube, const Cancion& cancion, const Letra& letra) {
    const QString destino = idiomaUsuario();
    if (auto t = guardada(cancion, letra, destino)) return QtFuture::makeReadyFuture(std::move(*t));
    const auto info = InfoNube::de(cancion);
    if (!info)
        return futuro::fallido<Traduccion>(
            std::make_exception_ptr(ErrorNube(l10n::tr().estaCancionNoVieneNube())));
    // Texts and path are copied out now, so the callback holds no reference to `cancion` or
    // `letra`, which may be gone when the reply arrives.
    const QStringList textos = textosDe(letra);
    const QString archivo = cancion.ruta(QStringLiteral("traduccion.json"));
    auto promesa = futuro::promesa<Traduccion>();
    // Bound to the client, not to a screen: a screen closed meanwhile still
    // gets its cache written.
    futuro::alTerminar(nube.traducir(info->trabajo, destino, textos, letra.idioma), &nube,
                       [promesa, textos, archivo](QFuture<Json> hecho) {
                           try {
                               Json j = hecho.result();  // rethrows the failure
                               // Replaces any "textos" in the reply with the lines that were sent,
                               // so the cache is tied to the lyrics as they stood at the request,
                               // even if they were edited meanwhile.
                               Json l = Json::array();
                               for (const QString& s : textos) l.push_back(s.toStdString());
                               j["textos"] = std::move(l);
                               Traduccion t = json(j);
                               // Lines pair with texts by index, so 40 texts answered by 39 lines
                               // fail here, before anything is written.
                               if (t.lineas.size() != static_cast<size_t>(textos.size()))
                                   throw ErrorNube(l10n::tr().traduccionNoCoincideLetra());
                               // Written before the result is delivered: a failed write therefore
                               // fails the future too, although the translation did arrive.
                               escribirAtomicamente(archivo,
                                                    QByteArray::fromStdString(t.toJson().dump()));
                               promesa->addResult(std::move(t));
                               promesa->finish();
                           } catch (...) {
                               // Whatever failed above, from the request to the write, reaches the
                               // caller through the future; without this the promise would stay
                               // unfinished.
                               futuro::fallar(*promesa, std::current_exception());
                           }
                       });
    return promesa->future();
}
