// The three figures of a recorded take's sidecar that its mix needs.
#pragma once

#include <QString>
#include <optional>

// The core writes the sidecar beside the take: the take path with ".json" in
// place of its last four characters (".wav"), one JSON object on one line,
// when it closes the take (before it reports the take ended). The figures
// are those of the take's first played block.
struct DatosToma {
    double inicio = 0;         // "inicio_cancion_s": song seconds at the take's start
    double tempo = 1;          // "tempo": speed factor of the take
    double transposicion = 0;  // "transposicion": semitones

    // The sidecar's path for the take at `rutaToma`.
    static QString ruta(const QString& rutaToma);
    // Reads the sidecar. A missing or unreadable file, or one that is not a
    // JSON object, gives the defaults; a field that is present but not a
    // number throws ErrorTipoDatos (the mix must not guess a start or a
    // speed). UI thread or any other: touches only the file.
    static DatosToma leer(const QString& rutaToma);
    // As `leer`, but none where `leer` gives the defaults for want of a
    // sidecar (a field the object lacks still takes its default).
    static std::optional<DatosToma> leerSiHay(const QString& rutaToma);
};
