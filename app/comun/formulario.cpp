/*
 * Assembles a dialog from top to bottom in a box layout that the caller supplies. The functions
 * that take `capa` append their widgets at its end, some with a fixed gap, so the order of calls
 * is the order on screen. Widgets are made without a parent and get one from the layout once it
 * belongs to a widget. lista and botonTexto answer a loose widget instead, which the caller must
 * place itself.
 */
#include "comun/formulario.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>

#include "comun/escena.h"

namespace formulario {

namespace {

// The style sheet hides the platform's arrow; draw a chevron in its place.
class Desplegable : public QComboBox {
  protected:
    // The base class paints first, so that the chevron lies on top of the frame and text.
    void paintEvent(QPaintEvent* e) override {
        QComboBox::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(
            QColor::fromRgba(isEnabled() ? Escena::color::sobreVariante : Escena::color::pista),
            1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The chevron spans 13 to 23 pixels from the right edge, inside the 28 pixels that the
        // style sheet in lista() reserves for the drop-down part.
        const QPointF c(width() - 18, height() / 2.0);
        p.drawPolyline(
            QPolygonF({c + QPointF(-5, -2.5), c + QPointF(0, 2.5), c + QPointF(5, -2.5)}));
    }
};

}  // namespace

void titulo(QBoxLayout* capa, const QString& texto) {
    auto* l = new QLabel(texto);
    // Without this the label would guess the format, and a text that holds tags could be shown as
    // rich text.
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
    capa->addSpacing(12);
    return e;
}

QComboBox* lista() {
    using namespace Escena::color;
    auto nombre = [](QRgb c) { return QColor::fromRgba(c).name(); };
    auto* l = new Desplegable;
    // name() gives #rrggbb, without the alpha. The colours replace %1 to %8 by their position in
    // arg(), so contenedor, the seventh, is %7; a new colour belongs at the end, or the numbers
    // after it shift.
    l->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; border: 1px solid %2; border-radius: 12px;"
                       " padding: 8px 12px; min-height: 22px; color: %3; }"
                       "QComboBox:focus { border: 1.5px solid %4; }"
                       "QComboBox:disabled { background: %7; border-color: %7; color: %8; }"
                       "QComboBox::drop-down { border: none; width: 28px; }"
                       "QComboBox QAbstractItemView { background: %5; border: 1px solid %2;"
                       " selection-background-color: %6; color: %3; padding: 4px; }")
            .arg(nombre(contenedorBajo), nombre(contornoVariante), nombre(sobreSuperficie),
                 nombre(primario), nombre(contenedorAlto), nombre(contenedorMasAlto),
                 nombre(contenedor), nombre(pista)));
    return l;
}

QPushButton* botonTexto(const QString& texto) {
    auto* b = new QPushButton(texto);
    // Set before the button is first shown, so that a style sheet which selects on the property
    // applies without a repolish.
    b->setProperty("variante", QStringLiteral("texto"));
    return b;
}

void botones(QBoxLayout* capa, QPushButton* secundario, QPushButton* principal) {
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    // The stretch takes the spare width and pushes the buttons to the right. A null button is left
    // out, so a row with a single button works too.
    fila->addStretch();
    if (secundario) fila->addWidget(secundario);
    if (principal) fila->addWidget(principal);
    capa->addSpacing(12);
    capa->addLayout(fila);
}

void listaDesplazable(QBoxLayout* capa, QWidget* lista, int minimo, int maximo) {
    auto* desplazable = new QScrollArea;
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Painted transparent, not marked translucent: inside the scroll area a
    // list marked translucent was left out of the repaints of what lies
    // below, and kept showing the pixels that were there when it opened.
    desplazable->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget"
                       "{background:transparent;}"));
    desplazable->viewport()->setAutoFillBackground(false);
    lista->setAutoFillBackground(false);
    desplazable->setWidget(lista);
    desplazable->setMaximumHeight(maximo);
    // A minimum above the maximum is cut down to it: 300 with a maximum of 200 fixes the height at
    // 200.
    desplazable->setMinimumHeight(std::min(maximo, minimo));
    capa->addWidget(desplazable);
}

}  // namespace formulario
