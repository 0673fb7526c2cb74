/*
 * Builds the common pieces of a dialog form by appending them to the caller's layout, so the order
 * of the calls is the order on screen. The widgets are made without a parent and get one from the
 * layout that takes them; a button from botonTexto therefore belongs to its caller until botones
 * places it.
 */
#include "pantallas/biblioteca/formulario.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "comun/escena.h"

namespace formulario {

void titulo(QBoxLayout* capa, const QString& texto) {
    auto* l = new QLabel(texto);
    // With plain text a label shows characters such as "<b>" as they are, where the automatic
    // format could read them as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = Escena::estilo(Escena::RolTexto::titularPequeno).fuente;
    l->setFont(f);
    l->setObjectName(QStringLiteral("tituloDialogo"));
    capa->addWidget(l);
    capa->addSpacing(16);
}

void parrafo(QBoxLayout* capa, const QString& texto) {
    auto* l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(Escena::color::sobreVariante).name()));
    capa->addWidget(l);
}

QLineEdit* campo(QBoxLayout* capa, const QString& etiqueta, const QString& texto) {
    auto* l = new QLabel(etiqueta);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;")
                         .arg(QColor::fromRgba(Escena::color::sobreVariante).name()));
    capa->addWidget(l);
    auto* e = new QLineEdit(texto);
    capa->addWidget(e);
    // The gap is an item of its own after the field, so a caller can slip a line under the field
    // by inserting before the last item.
    capa->addSpacing(12);
    return e;
}

QPushButton* botonTexto(const QString& texto) {
    auto* b = new QPushButton(texto);
    // A style sheet can select on this property; it is set before the button is first shown, so
    // the style needs no refresh.
    b->setProperty("variante", QStringLiteral("texto"));
    return b;
}

void botones(QBoxLayout* capa, QPushButton* secundario, QPushButton* principal) {
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    // The stretch comes first and pushes the buttons to the right edge, the main one last. A null
    // button is skipped.
    fila->addStretch();
    if (secundario) fila->addWidget(secundario);
    if (principal) fila->addWidget(principal);
    capa->addSpacing(12);
    capa->addLayout(fila);
}

}  // namespace formulario
