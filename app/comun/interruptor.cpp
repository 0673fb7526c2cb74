/*
 * An on/off switch whose look follows one number, avance_, from 0 (off) to 1 (on). A user's click
 * changes the checked state and emits toggled, which animates avance_ to its new end; each step
 * asks for a repaint, and paintEvent derives the thumb's place, size and colours from it. A change
 * from code passes through checkStateSet first, so the animation that follows has no distance left
 * to cover.
 */
#include "comun/interruptor.h"

#include <QPainter>
#include <QVariantAnimation>

#include "comun/escena.h"

Interruptor::Interruptor(QWidget* padre) : QAbstractButton(padre) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    animacion_ = new QVariantAnimation(this);
    animacion_->setDuration(150);
    connect(animacion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        avance_ = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        animacion_->stop();
        // Starting at the current value lets a click during the 150 ms turn the thumb round where
        // it is, for example from 0.5 back to 0.
        animacion_->setStartValue(avance_);
        animacion_->setEndValue(on ? 1.0 : 0.0);
        animacion_->start();
    });
}

QSize Interruptor::sizeHint() const {
    return {52, 32};
}

void Interruptor::checkStateSet() {
    // Set from code (a rebuild): no animation, the thumb jumps into place.
    animacion_->stop();
    avance_ = isChecked() ? 1.0 : 0.0;
    update();
}

void Interruptor::nextCheckState() {
    QAbstractButton::nextCheckState();
}

void Interruptor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.38);
    const QRectF pista = QRectF(QPointF(0, 0), QSizeF(sizeHint())).adjusted(1, 1, -1, -1);
    const qreal r = pista.height() / 2;
    const QColor apagado = QColor::fromRgba(Escena::color::contenedorMasAlto);
    const QColor encendido = QColor::fromRgba(Escena::color::primario);
    auto mezcla = [](const QColor& a, const QColor& b, qreal t) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                                a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t);
    };
    p.setPen(avance_ < 0.5 ? QPen(QColor::fromRgba(Escena::color::contorno), 2) : Qt::NoPen);
    p.setBrush(mezcla(apagado, encendido, avance_));
    p.drawRoundedRect(pista, r, r);
    // The thumb grows when on, as the toolkit's switches do.
    const qreal radio = 8 + 4 * avance_;
    // The track is 50 x 30 after the inset, so r is 15 and the thumb's centre moves from x = 16 to
    // x = 36, with 26 halfway.
    const qreal x = pista.left() + r + (pista.width() - 2 * r) * avance_;
    p.setPen(Qt::NoPen);
    p.setBrush(mezcla(QColor::fromRgba(Escena::color::pista),
                      QColor::fromRgba(Escena::color::sobrePrimario), avance_));
    p.drawEllipse(QPointF(x, pista.center().y()), radio, radio);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.drawRoundedRect(pista.adjusted(-1, -1, 1, 1), r + 1, r + 1);
    }
}
