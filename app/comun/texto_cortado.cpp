/*
 * Draws one line of text in a single colour, shortened to whatever width the layout gives.
 * Painting asks visible() for the string each time, so a new width or an override takes effect at
 * the next repaint.
 */
#include "comun/texto_cortado.h"

#include <QFontMetrics>
#include <QPainter>

TextoCortado::TextoCortado(const QString& texto, const QFont& fuente, QColor color, QWidget* padre)
    : QWidget(padre), texto_(texto), color_(color) {
    setFont(fuente);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString TextoCortado::visible() const {
    // Line breaks in a title would draw a second line; show them as blanks.
    QString una = texto_;
    una.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return fontMetrics().elidedText(una, Qt::ElideRight, width());
}

QSize TextoCortado::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(texto_), fm.height()};
}

// Width zero lets a layout squeeze the widget below its text; the height stays one line.
QSize TextoCortado::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void TextoCortado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(color_);
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, visible());
}
