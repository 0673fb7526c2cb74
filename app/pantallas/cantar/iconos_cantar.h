// The singing screen's own line icons, drawn like the shared set (24 x 24
// design grid, one colour, round caps) for the shapes only this screen uses.
#pragma once

#include <QColor>
#include <QIcon>

namespace iconos_cantar {

enum class Forma {
    repetir,     // two arrows in a loop (phrase practice)
    salvavidas,  // a lifebuoy ring
    estrella,    // a filled five-pointed star (best take)
    parar,       // a filled square
    menos,
    mas,
    altavoz,      // a loudspeaker with sound waves
    persona,      // one person (solo)
    personas,     // two people (duet and duel)
    tomas,        // a music library: stacked records with a note
    traducir,     // two letters, one behind the other (automatic translation)
    hablar,       // a head in profile with sound waves (pronunciation)
    compartir,    // three linked dots
    guardar,      // a floppy disk
    auriculares,  // a headband with two ear cups
};

// A square icon of `lado` pixels in `color` (the scene's text colour when
// invalid), at 1x and 2x; the disabled state is the shape at 38 % opacity.
// Cached per shape, size and colour. UI thread only.
QIcon icono(Forma forma, int lado = 24, QColor color = QColor());

}  // namespace iconos_cantar
