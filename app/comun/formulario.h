// Small building blocks of the in-window dialogs: the dialog title,
// a labelled one-line field and the button row.
#pragma once

#include <QString>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace formulario {

// The dialog title in the heading font (24 pixels).
void titulo(QBoxLayout* capa, const QString& texto);
// A plain-text paragraph in the secondary colour.
void parrafo(QBoxLayout* capa, const QString& texto);
// A caption above a one-line field; answers the field.
QLineEdit* campo(QBoxLayout* capa, const QString& etiqueta, const QString& texto = {});
// A text button (cancel-like) and a filled one, right-aligned.
void botones(QBoxLayout* capa, QPushButton* secundario, QPushButton* principal);
// A drop-down list in the look of the text fields.
QComboBox* lista();
// A button in the theme's text variant.
QPushButton* botonTexto(const QString& texto);
// A list of rows that scrolls vertically inside a dialog's panel, the panel
// showing through it: at least `minimo` and at most `maximo` pixels high.
// Adds it to `capa`.
void listaDesplazable(QBoxLayout* capa, QWidget* lista, int minimo, int maximo);

}  // namespace formulario
