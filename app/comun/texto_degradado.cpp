/*
 * Turns a text into glyph outlines and fills them with the accent gradient, in a widget fixed to
 * the text's measured size. Size hint and painting both measure with fuente_, so they agree.
 */
#include "comun/texto_degradado.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

TextoDegradado::TextoDegradado(const QString& texto, const Escena::EstiloTexto& estilo,
                               QWidget* padre)
    : QWidget(padre), texto_(texto), fuente_(estilo.fuente) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextoDegradado::ponerTexto(const QString& texto) {
    if (texto == texto_) return;
    texto_ = texto;
    updateGeometry();
    update();
}

QSize TextoDegradado::sizeHint() const {
    const QFontMetricsF fm(fuente_);
    // Rounded up: an advance of 80.2 asks for 81 pixels.
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(texto_))),
            static_cast<int>(std::ceil(fm.height()))};
}

void TextoDegradado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF fm(fuente_);
    QPainterPath glifos;
    // The point is the baseline, so the ascent puts the top of the line at zero.
    glifos.addText(QPointF(0, fm.ascent()), fuente_, texto_);
    // The gradient spans the text's own advance, not the widget's width.
    p.fillPath(glifos, Escena::degradadoAcento(0, fm.horizontalAdvance(texto_)));
}
