/*
 * Reads one word of the lyrics and writes it back. The fields are checked through lectura, so a
 * wrong type throws before any Palabra is returned.
 */
#include "paquete/palabra.h"

#include "paquete/lectura_json.h"

Palabra Palabra::json(const Json& o, const QString& donde) {
    lectura::objeto(o, donde);
    Palabra p;
    p.inicio = lectura::numero(o, "inicio", donde);
    p.fin = lectura::numero(o, "fin", donde);
    p.palabra = lectura::texto(o, "palabra", donde);
    // Absent and null both leave notas empty, and toJson then writes [], so a null does not
    // survive a save.
    if (auto it = o.find("notas"); it != o.end() && !it->is_null()) {
        const Json& notas = lectura::miembroArreglo(o, "notas", donde);
        for (std::size_t i = 0; i < notas.size(); ++i)
            p.notas.push_back(
                lectura::entero(notas[i], donde + QStringLiteral(".notas[%1]").arg(i)));
    }
    return p;
}

Json Palabra::toJson() const {
    Json o = Json::object();
    o["inicio"] = inicio;
    o["fin"] = fin;
    o["palabra"] = palabra.toStdString();
    o["notas"] = Json::array();
    for (std::int64_t n : notas) o["notas"].push_back(n);
    return o;
}
