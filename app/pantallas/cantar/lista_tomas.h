// The recorded takes of a song as the take list shows them: the WAV files of
// its `tomas` folder newest first, each with its display name, the points of
// its newest attempt and whether it is the singer's best take. Read from the
// folder and the history each time; nothing is kept or changed.
#pragma once

#include <QString>
#include <optional>
#include <vector>

class Historial;

struct FilaToma {
    QString ruta;    // full path of the file
    QString nombre;  // display name (the singing state's take name)
    std::optional<int> puntos;
    bool mejor = false;  // the best solo take of the song
};

class ListaTomas {
  public:
    // The rows for the song `cancion` whose takes lie in `carpeta`: files
    // ending exactly in ".wav" (upper-case extensions are not takes) and not
    // in "_mezcla.wav", by full path in descending order.
    static std::vector<FilaToma> leer(const QString& carpeta, const Historial& historial,
                                      const QString& cancion);
};
