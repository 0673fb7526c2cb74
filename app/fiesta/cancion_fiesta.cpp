/*
 * Writes a song as JSON whose keys keep their order of insertion.
 */
#include "fiesta/cancion_fiesta.h"

nlohmann::ordered_json CancionFiesta::toJson() const {
    nlohmann::ordered_json j;
    j["id"] = id.toStdString();
    j["titulo"] = titulo.toStdString();
    if (artista) j["artista"] = artista->toStdString();
    return j;
}
