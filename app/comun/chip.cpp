/*
 * Draws a pill-shaped label with an icon, at a fixed size that follows its text. Measuring and
 * painting share the same font and spacing constants, so a change to one must reach the other or
 * the text is clipped.
 */
#include "comun/chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
constexpr int kIcono = 14;
constexpr int kRellenoX = 10;
constexpr int kHueco = 6;
constexpr int kAlto = 26;
}  // namespace

Chip::Chip(iconos::Forma glifo, const QString& etiqueta, QColor color, QWidget* padre)
    : QWidget(padre),
      icono_(iconos::icono(glifo, kIcono, color)),
      etiqueta_(etiqueta),
      color_(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont Chip::fuente() const {
    QFont f = font();
    // 12.5 logical pixels (a point size at the screen's logical DPI keeps
    // the fraction that a pixel size would drop).
    f.setPointSizeF(12.5 * 72.0 / logicalDpiY());
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize Chip::sizeHint() const {
    const QFontMetricsF fm(fuente());
    // Text 40.3 wide gives 20 + 14 + 6 + 40.3 = 80.3, rounded up to 81 so that the last letter
    // keeps its room.
    const qreal ancho = 2 * kRellenoX + kIcono + kHueco + fm.horizontalAdvance(etiqueta_);
    return {static_cast<int>(std::ceil(ancho)), kAlto};
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen is centred on the outline, so the half-pixel inset keeps the stroke inside the
    // widget. At height 26 the box is 25 high and the radius 12.5.
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor relleno = color_;
    relleno.setAlphaF(0.14);
    QColor borde = color_;
    borde.setAlphaF(0.40);
    p.setPen(QPen(borde, 1));
    p.setBrush(relleno);
    p.drawRoundedRect(caja, caja.height() / 2, caja.height() / 2);
    const int y = (height() - kIcono) / 2;
    icono_.paint(&p, QRect(kRellenoX, y, kIcono, kIcono));
    p.setFont(fuente());
    p.setPen(color_);
    const QRectF texto(kRellenoX + kIcono + kHueco, 0, width() - kRellenoX - kIcono - kHueco,
                       height());
    p.drawText(texto, Qt::AlignVCenter | Qt::AlignLeft, etiqueta_);
}
