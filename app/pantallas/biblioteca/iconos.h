// The library screen's icon glyphs, drawn by hand (the application ships no
// icon theme): simple geometric shapes in one colour, at any size.
#pragma once

#include <QColor>
#include <QIcon>

namespace glifos {

enum class Glifo {
    microfono,
    fuego,
    trofeo,
    mas,
    puntos,  // three vertical dots (a card's menu)
    musica,  // a music note
    buscar,  // magnifying glass
    ecualizador,
    error,  // a circle with an exclamation mark
    cruz,
    importar,  // an arrow into a tray
    ajustes,   // a cog
    cuenta,    // a person
    biblioteca,
    fiesta,
    juegos,
    voz,
};

// The glyph in `color`, drawn for `lado` logical pixels (at 1x and 2x).
QIcon icono(Glifo glifo, QColor color, int lado = 24);

}  // namespace glifos
