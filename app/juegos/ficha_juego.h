// A song as the quiz games see it: its phrases and its lyrics lines as words,
// read once when the games screen opens and read-only afterwards.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class Cancion;
struct Letra;
struct Melodia;

struct LineaJuego {
    double inicio = 0;  // seconds
    double fin = 0;
    QStringList palabras;  // in singing order; an entry may be empty
};

struct FichaJuego {
    QString id;
    QString titulo;
    double duracion = 0;                            // seconds, from the manifest
    std::vector<std::pair<double, double>> frases;  // start and end of each phrase
    std::vector<LineaJuego> lineas;
};

// The card of data already read: a line's words are its word entries trimmed,
// or, for a line without entries, its text split at runs of white space.
FichaJuego fichaJuego(const QString& id, const QString& titulo, double duracion,
                      const Melodia& melodia, const Letra& letra);

// The card of a song folder; none when its melody, its lyrics or a manifest
// field cannot be read (the song then simply stays out of the games).
std::optional<FichaJuego> fichaJuego(const Cancion& cancion);
