// The pieces the settings screen's sections are made of: texts in the
// screen's styles, the divider between sections and the switch row.
#pragma once

#include <QRgb>
#include <optional>

#include "comun/escena.h"

class Interruptor;
class QHBoxLayout;
class QLabel;
class QString;
class QVBoxLayout;
class QWidget;

namespace piezasAjustes {

// A plain-text, wrapping label in the style of `rol`.
QLabel* texto(Escena::RolTexto rol, QWidget* padre, std::optional<QRgb> color = std::nullopt);
// A section's explanation under its title.
QLabel* nota(QWidget* padre);
// A section's title.
QLabel* encabezado(QWidget* padre);
// A section laid out as its title, its note and one row of controls under
// them (see encabezadoConFila).
struct SeccionConFila {
    QLabel* titulo;
    QLabel* nota;
    QVBoxLayout* columna;  // the section's own layout, for what follows the row
    QWidget* fila;         // the parent of the row's controls
    QHBoxLayout* capaFila;
};
// Lays `seccion` out as a column without margins, 8 px apart: the title, the
// note, and a row 4 px below it whose controls sit 16 px apart. The caller
// makes the row's controls and adds them to `capaFila`.
SeccionConFila encabezadoConFila(QWidget* seccion);
// 32 logical pixels between sections with a hairline in their middle.
QWidget* divisor(QWidget* padre);
// A card on the section's raised surface with rounded corners, named
// `nombre` (its style sheet selects it by that name).
QWidget* tarjeta(const QString& nombre, QWidget* padre);
// A row: the title over its note on the left, the switch on the right.
QWidget* filaInterruptor(QWidget* padre, QLabel** titulo, QLabel** explicacion,
                         Interruptor** interruptor);

}  // namespace piezasAjustes
