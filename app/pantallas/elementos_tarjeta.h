// Small pieces the voice and quiz screens share: plain-text labels in a text role,
// headings, and emptying a card before it is rebuilt.
#pragma once

#include <QLabel>
#include <QRgb>
#include <QString>
#include <optional>

#include "comun/escena.h"

class QLayout;

namespace elementos_tarjeta {

// A word-wrapping plain-text label in a text role (and colour).
QLabel* texto(Escena::RolTexto rol, QWidget* padre, std::optional<QRgb> color = std::nullopt);
// A card's heading.
QLabel* encabezado(const QString& titulo, QWidget* padre);
// Deletes every widget and nested layout of `capa`.
void vaciar(QLayout* capa);
// Button texts: a '&' would otherwise mark a shortcut.
QString doblarAmpersand(QString texto);

}  // namespace elementos_tarjeta
