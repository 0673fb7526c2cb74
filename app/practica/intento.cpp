/*
 * Builds attempts from a take's result and converts them to and from the JSON objects of the
 * history file. Writing puts out every key, while reading asks only for the song id, the date and
 * the total, and falls back on defaults for the rest. Each value's type is checked before it is
 * extracted, so a mismatch surfaces as ErrorTipoDatos naming the key, not as the JSON library's
 * own exception. The key names appear separately in json and desde and must stay the same in both.
 */
#include "practica/intento.h"

#include <limits>

#include "comun/errores.h"

namespace {

// Being noreturn, it lets callers use an iterator or optional straight after the check that calls
// it.
[[noreturn]] void invalido(const char* clave) {
    throw ErrorTipoDatos(QStringLiteral("historial.json: \"%1\" is missing or has the wrong type")
                             .arg(QLatin1String(clave)));
}

// The caller must have checked that the value is a string, since get throws the library's own type
// error otherwise.
QString texto(const Json& v) {
    return QString::fromStdString(v.get<std::string>());
}

// A JSON integer that fits an int; a real (even 7000.0) is not an integer.
int entero(const Json& v, const char* clave) {
    if (!v.is_number_integer()) invalido(clave);
    // The library keeps unsigned values apart from signed ones. Reading them as unsigned stops a
    // number beyond the signed 64-bit range from wrapping to a negative and passing the check;
    // 2147483648 is already refused.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) invalido(clave);
        return static_cast<int>(u);
    }
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) invalido(clave);
    return static_cast<int>(i);
}

// Absent and null give the default; any JSON number is taken as a real.
double real(const Json& o, const char* clave, double defecto) {
    // A key that is present with a non-numeric value, such as the text "1.0", is an error and does
    // not fall back to the default.
    auto it = o.find(clave);
    if (it == o.end() || it->is_null()) return defecto;
    if (!it->is_number()) invalido(clave);
    return it->get<double>();
}

}  // namespace

Intento Intento::de(const Resultado& resultado, const QString& cancion, const QString& titulo,
                    int dificultad, Modo modo, double tempo, double tono,
                    const std::optional<QString>& toma,
                    const std::vector<std::pair<QString, int>>& cantantes, Instante fecha) {
    Intento i;
    i.cancion = cancion;
    i.titulo = titulo;
    i.fecha = fecha;
    i.total = resultado.total;
    i.dificultad = dificultad;
    i.afinacion = resultado.afinacion;
    i.ritmo = resultado.ritmo;
    i.notasLargas = resultado.notasLargas;
    i.tono = tono;
    i.tempo = tempo;
    i.toma = toma;
    i.modo = modo;
    // Of each phrase result only the stars are kept, in phrase order.
    for (const ResultadoFrase& f : resultado.frases) i.estrellas.push_back(f.estrellas);
    i.cantantes = cantantes;
    return i;
}

Json Intento::json() const {
    Json o = Json::object();
    o["cancion"] = cancion.toStdString();
    o["titulo"] = titulo.toStdString();
    o["fecha"] = textoIso(fecha);
    o["total"] = total;
    o["dificultad"] = dificultad;
    o["afinacion"] = afinacion;
    o["ritmo"] = ritmo;
    o["notas_largas"] = notasLargas;
    o["tono"] = tono;
    o["tempo"] = tempo;
    // The key is written even without a take; desde reads its null back as no take.
    o["toma"] = toma ? Json(toma->toStdString()) : Json(nullptr);
    o["modo"] = nombreModo(modo).toStdString();
    o["estrellas"] = estrellas;
    Json c = Json::object();
    for (const auto& [nombre, puntos] : cantantes) c[nombre.toStdString()] = puntos;
    o["cantantes"] = std::move(c);
    return o;
}

// Throws at the first bad value, so a partly filled attempt never reaches the caller. Optional
// keys that are absent or null leave the field at its initial value.
Intento Intento::desde(const Json& o) {
    if (!o.is_object()) invalido("intentos[]");
    Intento i;

    auto cancion = o.find("cancion");
    if (cancion == o.end() || !cancion->is_string()) invalido("cancion");
    i.cancion = texto(*cancion);

    auto titulo = o.find("titulo");
    if (titulo != o.end() && !titulo->is_null()) {
        if (!titulo->is_string()) invalido("titulo");
        i.titulo = texto(*titulo);
    }

    auto fecha = o.find("fecha");
    if (fecha == o.end() || !fecha->is_string()) invalido("fecha");
    const auto f = leerIso(fecha->get<std::string>());
    // Text that is a string but no real date is refused just like a missing date.
    if (!f) invalido("fecha");
    i.fecha = *f;

    auto total = o.find("total");
    if (total == o.end()) invalido("total");
    // A null total is refused here, since null is not an integer. Only the range of int is
    // enforced, not 0 to 10000.
    i.total = entero(*total, "total");

    auto dificultad = o.find("dificultad");
    // Without this key the difficulty stays at 1, the struct's initial value.
    if (dificultad != o.end() && !dificultad->is_null())
        i.dificultad = entero(*dificultad, "dificultad");

    i.afinacion = real(o, "afinacion", 0.0);
    i.ritmo = real(o, "ritmo", 0.0);
    i.notasLargas = real(o, "notas_largas", 0.0);
    i.tono = real(o, "tono", 0.0);
    // The default is normal speed, not zero, so that a solo attempt stored without a tempo still
    // passes the 0.95 limit of contado.
    i.tempo = real(o, "tempo", 1.0);

    auto toma = o.find("toma");
    if (toma != o.end() && !toma->is_null()) {
        if (!toma->is_string()) invalido("toma");
        i.toma = texto(*toma);
    }

    // Any value that is not one of the three names (another text, a number)
    // is taken as solo rather than losing the attempt.
    auto modo = o.find("modo");
    if (modo != o.end() && modo->is_string()) i.modo = modoDe(texto(*modo));

    auto estrellas = o.find("estrellas");
    if (estrellas != o.end() && !estrellas->is_null()) {
        if (!estrellas->is_array()) invalido("estrellas");
        // One element that is not an integer, null included, refuses the whole attempt.
        for (const Json& e : *estrellas) i.estrellas.push_back(entero(e, "estrellas"));
    }

    auto cantantes = o.find("cantantes");
    if (cantantes != o.end() && !cantantes->is_null()) {
        if (!cantantes->is_object()) invalido("cantantes");
        // Each key is a singer's name and its value that singer's score, the reverse of the loop
        // in json.
        for (const auto& [nombre, puntos] : cantantes->items()) {
            i.cantantes.emplace_back(QString::fromStdString(nombre), entero(puntos, "cantantes"));
        }
    }
    return i;
}
