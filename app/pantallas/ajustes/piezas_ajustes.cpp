/*
 * Makes the labels, dividers, cards and switch rows that the sections assemble, so that spacing
 * and colours are set in one place. Each function returns widgets parented to the one passed in,
 * so Qt deletes them with it. The label helpers all go through texto(), which takes the font from
 * the scene's style.
 */
#include "pantallas/ajustes/piezas_ajustes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "comun/interruptor.h"

namespace piezasAjustes {

QLabel* texto(Escena::RolTexto rol, QWidget* padre, std::optional<QRgb> color) {
    auto* l = new QLabel(padre);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    const Escena::EstiloTexto e = Escena::estilo(rol);
    l->setFont(e.fuente);
    // An explicit colour wins over the style's own; with neither, no style sheet is set and the
    // label keeps its inherited colour. name() yields #rrggbb, so alpha is not carried over.
    if (color || e.color) {
        const QColor c = color ? QColor::fromRgba(*color) : *e.color;
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name()));
    }
    return l;
}

QLabel* nota(QWidget* padre) {
    return texto(Escena::RolTexto::cuerpoMedio, padre, Escena::color::sobreVariante);
}

QLabel* encabezado(QWidget* padre) {
    return texto(Escena::RolTexto::tituloMedio, padre);
}

// `seccion` must not have a layout yet, because Qt refuses to install a second one on a widget.
SeccionConFila encabezadoConFila(QWidget* seccion) {
    SeccionConFila s;
    s.columna = new QVBoxLayout(seccion);
    s.columna->setContentsMargins(0, 0, 0, 0);
    s.columna->setSpacing(8);
    s.titulo = encabezado(seccion);
    s.nota = nota(seccion);
    s.columna->addWidget(s.titulo);
    s.columna->addWidget(s.nota);
    s.fila = new QWidget(seccion);
    s.capaFila = new QHBoxLayout(s.fila);
    s.capaFila->setContentsMargins(0, 4, 0, 0);
    s.capaFila->setSpacing(16);
    s.columna->addWidget(s.fila);
    return s;
}

QWidget* divisor(QWidget* padre) {
    auto* w = new QWidget(padre);
    // The line takes 1 of the 32 pixels, and the equal stretches share the other 31 above and
    // below it.
    w->setFixedHeight(32);
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    auto* linea = new QFrame(w);
    linea->setFixedHeight(1);
    linea->setStyleSheet(QStringLiteral("background: %1; border: none;")
                             .arg(QColor::fromRgba(Escena::color::contornoVariante).name()));
    c->addStretch();
    c->addWidget(linea);
    c->addStretch();
    return w;
}

QWidget* tarjeta(const QString& nombre, QWidget* padre) {
    auto* t = new QWidget(padre);
    t->setObjectName(nombre);
    t->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the background and rounded corners from spreading to the
    // widgets inside the card.
    t->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 12px; }")
                         .arg(nombre, QColor::fromRgba(Escena::color::contenedorAlto).name()));
    return t;
}

// All three output pointers are written without a check, so none may be null. The widgets they
// receive belong to the returned row.
QWidget* filaInterruptor(QWidget* padre, QLabel** titulo, QLabel** explicacion,
                         Interruptor** interruptor) {
    auto* fila = new QWidget(padre);
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(16);
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    *titulo = texto(Escena::RolTexto::cuerpoGrande, fila);
    *explicacion = nota(fila);
    v->addWidget(*titulo);
    v->addWidget(*explicacion);
    h->addLayout(v, 1);
    *interruptor = new Interruptor(fila);
    h->addWidget(*interruptor, 0, Qt::AlignVCenter);
    return fila;
}

}  // namespace piezasAjustes
