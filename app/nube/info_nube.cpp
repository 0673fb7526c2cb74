/*
 * Keeps the link between a song and its cloud job in a small JSON file, read leniently and written
 * strictly: reading turns failures into none, while writing lets them through.
 */
#include "nube/info_nube.h"

#include "comun/archivo_json.h"
#include "comun/escritura_atomica.h"
#include "paquete/cancion.h"

std::optional<InfoNube> InfoNube::de(const Cancion& cancion) {
    try {
        const QByteArray bytes = leerArchivo(cancion.ruta(QStringLiteral("nube.json")));
        const Json j =
            Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        // The order matters: the key may be read only once the value is known to be an object that
        // contains it.
        if (j.is_discarded() || !j.is_object() || !j.contains("trabajo") ||
            !j["trabajo"].is_string())
            return std::nullopt;
        return InfoNube{QString::fromStdString(j["trabajo"].get<std::string>())};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void InfoNube::guardar(const Cancion& cancion) const {
    Json j = Json::object();
    j["trabajo"] = trabajo.toStdString();
    escribirAtomicamente(cancion.ruta(QStringLiteral("nube.json")),
                         QByteArray::fromStdString(j.dump()));
}
