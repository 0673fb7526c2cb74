// One line of the word-timed lyrics.
#pragma once

#include <QString>
#include <vector>

#include "paquete/palabra.h"

struct Linea {
    double inicio = 0;  // seconds from the start of the song
    double fin = 0;
    QString texto;
    bool editada = false;  // the user changed this line in the editor
    std::vector<Palabra> palabras;

    // "inicio", "fin", "texto" and "palabras" are required; "editada" is
    // true only when stored as true. Other keys are not kept.
    static Linea json(const Json& objeto, const QString& donde = QStringLiteral("linea"));
    // Exactly inicio, fin, texto, editada, palabras in this order.
    Json toJson() const;
};
