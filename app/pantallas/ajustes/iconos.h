// The few line icons of the settings screen and the lyrics editor, drawn
// with the painter in the theme's colours so they match on the dark scene
// (the platform style's stock icons are coloured bitmaps).
#pragma once

#include <QColor>
#include <QIcon>

namespace iconos {

enum class Forma { atras, idioma, onda, reproducir, pausa, reproducirCirculo, izquierda, derecha };

// A square icon of `lado` logical pixels in `color` (default: the text colour
// of the scene), with a dimmed variant for the disabled state.
QIcon icono(Forma forma, int lado = 24, QColor color = QColor());

}  // namespace iconos
