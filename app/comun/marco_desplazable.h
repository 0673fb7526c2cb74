// The frame of a screen pushed over another whose content scrolls: the top
// bar over a borderless area that scrolls vertically only and fits its body
// to its width. The screen names the two and lays out the body.
#pragma once

class BarraSuperior;
class Pantalla;
class QString;
class QWidget;

struct MarcoDesplazable {
    BarraSuperior* barra;
    QWidget* cuerpo;  // no layout yet: the screen gives it one
};

// Fills `pantalla` (which has no layout yet) with the frame; the bar and the
// body get the object names given.
MarcoDesplazable montarMarcoDesplazable(Pantalla* pantalla, const QString& nombreBarra,
                                        const QString& nombreCuerpo);
