// The application's line icons, drawn by hand with the painter (the
// application ships no icon theme, and the platform style's stock icons are
// coloured bitmaps that clash with the dark scene): simple geometric shapes
// in one colour, at any size.
#pragma once

#include <QColor>
#include <QIcon>
#include <functional>

class QPainter;

namespace iconos {

enum class Forma {
    // Navigation and playback.
    atras,
    izquierda,
    derecha,
    reproducir,
    reproducirCirculo,  // the play triangle inside a ring
    pausa,
    // Settings.
    idioma,  // a globe
    onda,    // a sound wave (calibration)
    // Library.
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
    // Voice test and quiz games.
    candado,        // a padlock outline (not yet earned)
    texto,          // two short lines of text
    anadirPersona,  // a person with a plus
    repetir,        // a circular arrow (play again)
    // Party screen.
    pantallaCompleta,  // four corner brackets
    mando,             // a remote control
};

// A square icon of `lado` logical pixels in `color` (default: the scene's
// text colour), drawn at 1x and 2x. With `atenuada`, the disabled state shows
// the same shape at 38 % opacity instead of the style's grey rendering.
// Icons are drawn once per shape, size and colour. UI thread only.
QIcon icono(Forma forma, int lado = 24, QColor color = QColor(), bool atenuada = true);

// For a screen's own set of shapes drawn the same way: `dibujar` paints one
// shape on the 24 x 24 design grid in the colour it is given. The icon is
// `lado` logical pixels in `color` at 1x and 2x; when `apagado` is valid the
// disabled state is the shape in that colour. Nothing is cached here.
QIcon iconoDibujado(const std::function<void(QPainter&, const QColor&)>& dibujar, int lado,
                    const QColor& color, const QColor& apagado = QColor());

}  // namespace iconos
