/*
 * Paints a flat surface colour with two radial glows over it and lays one content widget on top.
 * The constructor creates the layout before it hands over the content, because ponerContenido
 * reaches it through layout(). Painting works from the current box alone, so the glows follow
 * every resize.
 */
#include "comun/fondo_escena.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <algorithm>

#include "comun/escena.h"

namespace {

// Paints one radial glow whose centre is given in box coordinates
// ((-1,-1) top left, (1,1) bottom right) and whose radius is a fraction of
// the box's shorter side.
void brillo(QPainter& p, const QRectF& caja, QPointF centro, qreal radio, QRgb color) {
    // In an 800 x 600 box the centre (0.65, -1.25) falls at (660, -75), above the top edge, and a
    // radius of 1.1 gives 660 pixels.
    const QPointF c(caja.center().x() + centro.x() * caja.width() / 2,
                    caja.center().y() + centro.y() * caja.height() / 2);
    const qreal r = radio * std::min(caja.width(), caja.height());
    if (r <= 0) return;
    QRadialGradient g(c, r);
    const QColor dentro = QColor::fromRgba(color);
    QColor fuera = dentro;
    fuera.setAlpha(0);
    g.setColorAt(0, dentro);
    g.setColorAt(1, fuera);
    p.fillRect(caja, g);
}

}  // namespace

FondoEscena::FondoEscena(QWidget* contenido, QWidget* padre) : QWidget(padre) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    if (contenido) ponerContenido(contenido);
}

void FondoEscena::ponerContenido(QWidget* contenido) {
    if (contenido_) {
        layout()->removeWidget(contenido_);
        // Deletion waits for the event loop, so a slot of the old content may itself ask for the
        // swap.
        contenido_->deleteLater();
    }
    contenido_ = contenido;
    if (contenido_) {
        contenido_->setAttribute(Qt::WA_TranslucentBackground);
        layout()->addWidget(contenido_);
    }
}

void FondoEscena::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF caja = rect();
    p.fillRect(caja, QColor::fromRgba(Escena::color::superficie));
    brillo(p, caja, {0.65, -1.25}, 1.1, 0x29FF4F7B);
    brillo(p, caja, {-0.9, 1.3}, 0.9, 0x228B6CFF);
}
