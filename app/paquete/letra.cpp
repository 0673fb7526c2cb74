/*
 * Converts the whole lyrics object between JSON and memory. Both json overloads fill the typed
 * fields through leer and then keep the complete object in datos, which toJson copies and writes
 * the fields over.
 */
#include "paquete/letra.h"

#include "paquete/lectura_json.h"

namespace {

// Every field but `datos`.
Letra leer(const Json& o) {
    const QString donde = QStringLiteral("letra.json");
    lectura::objeto(o, donde);
    Letra l;
    l.idioma = lectura::texto(o, "idioma", donde);
    if (auto it = o.find("modelo"); it != o.end() && !it->is_null())
        l.modelo = lectura::texto(o, "modelo", donde);
    l.editado = lectura::verdadero(o, "editado");
    const Json& lineas = lectura::miembroArreglo(o, "lineas", donde);
    for (std::size_t i = 0; i < lineas.size(); ++i)
        l.lineas.push_back(Linea::json(lineas[i], QStringLiteral("lineas[%1]").arg(i)));
    return l;
}

}  // namespace

Letra Letra::json(const Json& o) {
    Letra l = leer(o);
    l.datos = o;
    return l;
}

Letra Letra::json(Json&& o) {
    Letra l = leer(o);
    // The move has to come after leer, which still reads o. If leer throws, the caller's object
    // has not been touched.
    l.datos = std::move(o);
    return l;
}

Json Letra::toJson() const {
    Json o = datos.is_object() ? datos : Json::object();
    o["idioma"] = idioma.toStdString();
    o["modelo"] = modelo.toStdString();
    o["editado"] = editado;
    Json lineasJson = Json::array();
    for (const Linea& l : lineas) lineasJson.push_back(l.toJson());
    o["lineas"] = std::move(lineasJson);
    return o;
}
