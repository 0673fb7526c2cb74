// The word-timed lyrics of a song (letra.json).
#pragma once

#include <QString>
#include <vector>

#include "paquete/linea.h"

struct Letra {
    QString idioma;             // language code of the lyrics
    QString modelo;             // a model name, carried through
    bool editado = false;       // the user changed the lyrics in the editor
    std::vector<Linea> lineas;  // in singing order
    // The whole object as read: its other top-level keys survive a save at
    // their place.
    Json datos = Json::object();

    // "idioma" text and "lineas" array are required; "modelo" absent or null
    // reads as ""; "editado" is true only when stored as true. Raises
    // ErrorTipoDatos.
    static Letra json(const Json& objeto);
    // The same, taking the object over as `datos` rather than copying it.
    static Letra json(Json&& objeto);
    // `datos` with idioma, modelo, editado and lineas set in this order (a
    // key already present keeps its place; a new one goes at the end).
    Json toJson() const;
};
