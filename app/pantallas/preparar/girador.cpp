/*
 * Turns an arc by advancing an angle on a timer that runs only between the show and hide events.
 */
#include "pantallas/preparar/girador.h"

#include <QPainter>

#include "comun/escena.h"

Girador::Girador(int lado, QWidget* padre) : QWidget(padre) {
    setFixedSize(lado, lado);
    setAttribute(Qt::WA_TranslucentBackground);
    reloj_.setInterval(40);
    connect(&reloj_, &QTimer::timeout, this, [this] {
        // 24 degrees every 40 ms make a full turn in 15 steps, or 600 ms.
        angulo_ = (angulo_ + 24) % 360;
        update();
    });
}

void Girador::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal grosor = std::max(2.0, width() / 8.0);
    QPen pluma(QColor::fromRgba(Escena::color::primario), grosor);
    pluma.setCapStyle(Qt::RoundCap);
    p.setPen(pluma);
    // Inset by the pen's width, since half the stroke falls outside the arc's rectangle.
    const QRectF r = QRectF(rect()).adjusted(grosor, grosor, -grosor, -grosor);
    // Qt's angles: 1/16 degree, counter-clockwise from three o'clock.
    p.drawArc(r, -angulo_ * 16, 270 * 16);
}

void Girador::showEvent(QShowEvent*) {
    reloj_.start();
}

void Girador::hideEvent(QHideEvent*) {
    reloj_.stop();
}
