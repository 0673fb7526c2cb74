// The reference melody of a song (melodia.json); read only.
#pragma once

#include <optional>
#include <vector>

#include "comun/archivo_json.h"

// A reference note: seconds, MIDI pitch (may have a fraction), confidence.
struct NotaRef {
    double inicio = 0;
    double fin = 0;
    double midi = 0;
    double confianza = 0;
    bool dorada = false;  // a golden note
};

// A reference phrase, in seconds.
struct FraseRef {
    double inicio = 0;
    double fin = 0;
};

struct Melodia {
    std::vector<NotaRef> notas;
    std::vector<FraseRef> frases;
    // One per phrase, same order: index of the lyrics line it sings, or none.
    std::vector<std::optional<std::int64_t>> lineaFrase;

    // Validates "curva" (object with numbers "inicio", "paso" and integer
    // array "cents") and "afinacion_cents" (number) without keeping them, and
    // reads "notas" and "frases". Raises ErrorTipoDatos.
    static Melodia json(const Json& objeto);
    // The same reading of JSON bytes (decodificarJson, a check that they hold
    // an object named "melodia.json", then json()), with the same errors, but
    // the curve's values are checked while parsing and never stored: a
    // three-minute song has 18000 of them and the quiz games read every song.
    static Melodia decodificar(const QByteArray& bytes, const QString& origen);
};
