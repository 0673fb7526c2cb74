/*
 * Reads one lyrics line and writes it back, leaving each word to Palabra. A wrong type anywhere
 * inside throws, so no half-read line is returned.
 */
#include "paquete/linea.h"

#include "paquete/lectura_json.h"

Linea Linea::json(const Json& o, const QString& donde) {
    lectura::objeto(o, donde);
    Linea l;
    l.inicio = lectura::numero(o, "inicio", donde);
    l.fin = lectura::numero(o, "fin", donde);
    l.texto = lectura::texto(o, "texto", donde);
    l.editada = lectura::verdadero(o, "editada");
    // The place grows at each level: a fault in the third word of the fifth line is reported under
    // lineas[4].palabras[2].
    const Json& palabras = lectura::miembroArreglo(o, "palabras", donde);
    for (std::size_t i = 0; i < palabras.size(); ++i)
        l.palabras.push_back(
            Palabra::json(palabras[i], donde + QStringLiteral(".palabras[%1]").arg(i)));
    return l;
}

Json Linea::toJson() const {
    Json o = Json::object();
    o["inicio"] = inicio;
    o["fin"] = fin;
    o["texto"] = texto.toStdString();
    o["editada"] = editada;
    o["palabras"] = Json::array();
    for (const Palabra& p : palabras) o["palabras"].push_back(p.toJson());
    return o;
}
