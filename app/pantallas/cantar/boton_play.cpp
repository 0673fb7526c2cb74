/*
 * Paints the button by hand from its current size and one flag. `ponerSonando` changes the flag
 * and asks for a repaint, and `paintEvent` picks the symbol from it; a click does not change it
 * here.
 */
#include "pantallas/cantar/boton_play.h"

#include <QPainter>
#include <QRadialGradient>

#include "comun/escena.h"
#include "comun/iconos.h"

BotonPlay::BotonPlay(QWidget* padre) : QAbstractButton(padre) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void BotonPlay::ponerSonando(bool sonando) {
    if (sonando == sonando_) return;
    sonando_ = sonando;
    update();
}

void BotonPlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Raised 4 pixels to leave room for the glow: at 74 by 74 the circle spans 4 to 62 vertically.
    const QPointF centro(width() / 2.0, height() / 2.0 - 4);
    const QColor primero = Escena::degradadoAcento(0, 1).stops().front().second;
    // The glow: the first accent colour fading out below the circle.
    QRadialGradient brillo(centro + QPointF(0, 8), 37);
    QColor c = primero;
    c.setAlphaF(0.45);
    // Even colour up to 0.6 of the radius, about 22 pixels, then a fade to nothing at 37.
    brillo.setColorAt(0.6, c);
    c.setAlphaF(0);
    brillo.setColorAt(1, c);
    p.setPen(Qt::NoPen);
    p.setBrush(brillo);
    p.drawEllipse(centro + QPointF(0, 8), 37, 37);
    const QRectF circulo(centro.x() - 29, centro.y() - 29, 58, 58);
    p.setBrush(Escena::degradadoAcento(circulo.left(), circulo.right()));
    p.drawEllipse(circulo);
    const auto forma = sonando_ ? iconos::Forma::pausa : iconos::Forma::reproducir;
    iconos::icono(forma, 30, QColor::fromRgba(Escena::color::sobrePrimario))
        .paint(&p, QRect(int(centro.x()) - 15, int(centro.y()) - 15, 30, 30));
}
