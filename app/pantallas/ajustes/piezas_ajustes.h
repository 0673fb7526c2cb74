// The pieces the settings screen's sections are made of: texts in the
// screen's styles, the divider between sections and the switch row.
#pragma once

#include <QRgb>
#include <optional>

#include "comun/escena.h"

class Interruptor;
class QLabel;
class QString;
class QWidget;

namespace piezasAjustes {

// A plain-text, wrapping label in the style of `rol`.
QLabel* texto(Escena::RolTexto rol, QWidget* padre, std::optional<QRgb> color = std::nullopt);
// A section's explanation under its title.
QLabel* nota(QWidget* padre);
// A section's title.
QLabel* encabezado(QWidget* padre);
// 32 logical pixels between sections with a hairline in their middle.
QWidget* divisor(QWidget* padre);
// A card on the section's raised surface with rounded corners, named
// `nombre` (its style sheet selects it by that name).
QWidget* tarjeta(const QString& nombre, QWidget* padre);
// A row: the title over its note on the left, the switch on the right.
QWidget* filaInterruptor(QWidget* padre, QLabel** titulo, QLabel** explicacion,
                         Interruptor** interruptor);

}  // namespace piezasAjustes
