/*
 * Turns the settings record into JSON and back, and loads and stores it as a file. Reading runs
 * from leer through leerJson to Ajustes::json, which takes the object key by key with the small
 * helpers and leaves the nested voice range to PerfilVoz::json. A wrong type raises
 * ErrorTipoDatos; leer catches it, gives up the whole record for the defaults and sets `ilegible`.
 * guardar acts on that flag before it writes, so the flag has to stay with the record from reading
 * to saving.
 */
#include "comun/ajustes.h"

#include <QFileInfo>
#include <QtDebug>
#include <limits>

#include "comun/errores.h"
#include "comun/escritura_atomica.h"

namespace {

[[noreturn]] void tipoErroneo(const char* clave) {
    throw ErrorTipoDatos(
        QStringLiteral("ajustes.json: \"%1\" has the wrong type").arg(QLatin1String(clave)));
}

// Absent and null give none; any JSON number (1 or 1.0) is taken as a real.
std::optional<double> realOpcional(const Json& o, const char* clave) {
    auto it = o.find(clave);
    if (it == o.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) tipoErroneo(clave);
    return it->get<double>();
}

// An empty string is kept as a value, distinct from none.
std::optional<QString> textoOpcional(const Json& o, const char* clave) {
    auto it = o.find(clave);
    if (it == o.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) tipoErroneo(clave);
    return QString::fromStdString(it->get<std::string>());
}

// True only for the JSON value true.
bool verdadero(const Json& o, const char* clave) {
    // Unlike the optional readers this raises nothing: absent, null, 1 and "true" all count as
    // false, so a mistyped flag does not cost the other settings.
    auto it = o.find(clave);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

QDateTime fechaIso(const std::string& texto) {
    // The date part yyyy-MM-dd fills indexes 0 to 9, so the separator is at index 10; shorter text
    // is left alone. Text that neither format accepts comes back as an invalid QDateTime, which
    // the caller must check.
    QString t = QString::fromStdString(texto).trimmed();
    // Also take a blank between date and time, as many writers use.
    if (t.size() > 10 && t[10] == QLatin1Char(' ')) t[10] = QLatin1Char('T');
    QDateTime f = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!f.isValid()) f = QDateTime::fromString(t, Qt::ISODate);
    return f;
}

}  // namespace

std::optional<PerfilVoz> PerfilVoz::json(const Json& valor) {
    // A null or any other non-object means no profile, without an error. Once it is an object, all
    // three members are required, and a bad one raises.
    if (!valor.is_object()) return std::nullopt;
    auto grave = valor.find("grave");
    auto agudo = valor.find("agudo");
    auto fecha = valor.find("fecha");
    if (grave == valor.end() || !grave->is_number()) tipoErroneo("perfil_voz.grave");
    if (agudo == valor.end() || !agudo->is_number()) tipoErroneo("perfil_voz.agudo");
    if (fecha == valor.end() || !fecha->is_string()) tipoErroneo("perfil_voz.fecha");
    const QDateTime f = fechaIso(fecha->get<std::string>());
    if (!f.isValid()) tipoErroneo("perfil_voz.fecha");
    return PerfilVoz{grave->get<double>(), agudo->get<double>(), f.toLocalTime()};
}

Json PerfilVoz::toJson() const {
    Json o = Json::object();
    o["grave"] = grave;
    o["agudo"] = agudo;
    // `fecha` must be valid: an invalid one would be written as empty text, which PerfilVoz::json
    // refuses on the next read.
    o["fecha"] = fecha.toUTC().toString(Qt::ISODateWithMs).toStdString();
    return o;
}

Ajustes Ajustes::json(const Json& o) {
    if (!o.is_object()) throw ErrorTipoDatos(QStringLiteral("ajustes.json: not an object"));
    Ajustes a;
    a.latenciaS = realOpcional(o, "latencia_s");
    a.latenciaRedS = realOpcional(o, "latencia_red_s");
    if (auto it = o.find("dificultad"); it != o.end() && !it->is_null()) {
        // A real such as 1.0 is refused: the difficulty is a whole level.
        if (!it->is_number_integer()) tipoErroneo("dificultad");
        // An unsigned value is compared as unsigned first: 18446744073709551615 read as a signed
        // 64-bit number would become -1 and pass the range check. 3000000000 is refused too, being
        // above 2147483647.
        if (it->is_number_unsigned() ? it->get<std::uint64_t>() > std::numeric_limits<int>::max()
                                     : (it->get<std::int64_t>() < std::numeric_limits<int>::min() ||
                                        it->get<std::int64_t>() > std::numeric_limits<int>::max()))
            tipoErroneo("dificultad");
        a.dificultad = static_cast<int>(it->get<std::int64_t>());
    }
    a.retorno = realOpcional(o, "retorno").value_or(0.0);
    a.vozOriginal = realOpcional(o, "voz_original").value_or(0.0);
    a.preparado = verdadero(o, "preparado");
    a.omitida = textoOpcional(o, "omitida");
    if (auto it = o.find("perfil_voz"); it != o.end()) a.perfilVoz = PerfilVoz::json(*it);
    a.salvavidas = verdadero(o, "salvavidas");
    a.sinCascos = verdadero(o, "sin_cascos");
    a.idioma = textoOpcional(o, "idioma");
    a.servirTele = verdadero(o, "servir_tele");
    // False only when stored as the JSON value false.
    auto subir = o.find("subir_temas");
    // Absent, null or mistyped all leave uploading allowed, the reverse of what verdadero gives
    // for the other flags.
    a.subirTemas = !(subir != o.end() && subir->is_boolean() && !subir->get<bool>());
    return a;
}

Json Ajustes::toJson() const {
    auto real = [](const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); };
    auto textoJson = [](const std::optional<QString>& v) {
        return v ? Json(v->toStdString()) : Json(nullptr);
    };
    // Json keeps insertion order, so the order of these assignments is the order of the keys in
    // the file.
    Json o = Json::object();
    o["latencia_s"] = real(latenciaS);
    o["latencia_red_s"] = real(latenciaRedS);
    o["dificultad"] = dificultad;
    o["retorno"] = retorno;
    o["voz_original"] = vozOriginal;
    o["preparado"] = preparado;
    o["omitida"] = textoJson(omitida);
    o["perfil_voz"] = perfilVoz ? perfilVoz->toJson() : Json(nullptr);
    o["salvavidas"] = salvavidas;
    o["sin_cascos"] = sinCascos;
    o["idioma"] = textoJson(idioma);
    o["servir_tele"] = servirTele;
    o["subir_temas"] = subirTemas;
    return o;
}

Ajustes Ajustes::leer(const QString& ruta) {
    const QFileInfo info(ruta);
    // exists() is false for a link whose target is gone; the isSymLink() test sends that case on
    // to the read, so it ends as unreadable rather than as a missing file.
    if (!info.exists() && !info.isSymLink()) return Ajustes{};
    try {
        return json(leerJson(ruta, kMaxAjustes));
    } catch (const std::exception& e) {
        // Unreadable, not JSON, not an object or a mistyped key: the
        // defaults. The file is left as it is until the first save.
        qWarning().noquote() << "ajustes: unreadable, the defaults are used:" << e.what();
        Ajustes a;
        a.ilegible = true;
        return a;
    }
}

void Ajustes::guardar(const QString& ruta) {
    if (ilegible) {
        // This comes before the write, which would replace the old content. If it raises,
        // `ilegible` stays set and the next save tries again.
        const QString copia = apartarIlegible(ruta);
        qWarning().noquote() << "ajustes: the unreadable file was kept as" << copia;
        ilegible = false;
    }
    escribirJson(ruta, toJson(), 2);
}
