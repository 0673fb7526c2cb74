// One word of the word-timed lyrics.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "comun/archivo_json.h"

struct Palabra {
    double inicio = 0;  // seconds from the start of the song
    double fin = 0;
    QString palabra;                  // the word as sung
    std::vector<std::int64_t> notas;  // note references, carried through unread

    // "inicio", "fin" numbers and "palabra" text are required; "notas" absent
    // or null reads as empty, otherwise it must hold integers only.
    // `donde` names the object in error messages.
    static Palabra json(const Json& objeto, const QString& donde = QStringLiteral("palabra"));
    // Exactly inicio, fin, palabra, notas in this order (notas always).
    Json toJson() const;
};
