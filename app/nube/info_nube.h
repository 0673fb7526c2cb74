// A song's cloud record: the cloud job the song came from, kept as nube.json
// in the song folder (the translation request names that job).
#pragma once

#include <QString>
#include <optional>

class Cancion;

struct InfoNube {
    QString trabajo;

    // Any failure (no file, not JSON, no text "trabajo") gives none.
    static std::optional<InfoNube> de(const Cancion& cancion);
    // Writes {"trabajo": ...} compactly and atomically, replacing an earlier
    // record. Raises ErrorArchivo.
    void guardar(const Cancion& cancion) const;
};
