// A library song as the party offers it to its guests.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

struct CancionFiesta {
    QString id;
    QString titulo;
    std::optional<QString> artista;

    // {"id", "titulo"} and "artista" only when there is one.
    nlohmann::ordered_json toJson() const;
};
