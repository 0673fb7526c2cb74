/*
 * Draws the settings icons as vector shapes, so they follow any size and colour. icono settles the
 * colour and asks mapa for two pixmaps, normal and disabled; mapa prepares a transparent canvas
 * and its scale, and dibujar puts the shape on it in grid units.
 */
#include "pantallas/ajustes/iconos.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "comun/escena.h"

namespace iconos {

namespace {

// Draws on a 24 × 24 grid, scaled to the pixmap.
void dibujar(QPainter& p, Forma forma, const QColor& c) {
    // The width is in grid units and scales with the painter: at a side of 12 the stroke is 1
    // logical pixel wide.
    QPen trazo(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trazo);
    p.setBrush(Qt::NoBrush);
    switch (forma) {
        case Forma::atras:
            p.drawLine(QPointF(19, 12), QPointF(5, 12));
            p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
            break;
        case Forma::izquierda:
            p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
            break;
        case Forma::derecha:
            p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
            break;
        case Forma::idioma:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawEllipse(QPointF(12, 12), 4, 9);
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
            break;
        case Forma::onda: {
            const double alturas[] = {4, 10, 16, 8, 12, 4};
            // Six bars centred on y = 12, running from x = 4 to x = 4 + 5 × 3.2 = 20.
            for (int i = 0; i < 6; ++i) {
                const double x = 4 + i * 3.2;
                p.drawLine(QPointF(x, 12 - alturas[i] / 2), QPointF(x, 12 + alturas[i] / 2));
            }
            break;
        }
        case Forma::reproducir:
        case Forma::reproducirCirculo: {
            const bool circulo = forma == Forma::reproducirCirculo;
            if (circulo) p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            QPainterPath t;
            // Shrinks the triangle about (12, 12) to fit the circle: its tip moves from x = 18 to
            // 15.3.
            const double s = circulo ? 0.55 : 1.0;
            t.moveTo(12 + (-3.5) * s, 12 - 6 * s);
            t.lineTo(12 + 6 * s, 12);
            t.lineTo(12 + (-3.5) * s, 12 + 6 * s);
            t.closeSubpath();
            // Filled without a pen, as the stroke would thicken the shape; the circle is already
            // drawn by then.
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPath(t);
            break;
        }
        case Forma::pausa:
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(6, 5, 4, 14), 1, 1);
            p.drawRoundedRect(QRectF(14, 5, 4, 14), 1, 1);
            break;
    }
}

QPixmap mapa(Forma forma, int lado, const QColor& c) {
    const qreal escala = 2.0;  // crisp on high-density screens
    QPixmap m(QSize(lado, lado) * escala);
    // Set before the painter opens, so drawing is in logical pixels: a side of 24 has 48 × 48 real
    // pixels but needs a scale of 1.
    m.setDevicePixelRatio(escala);
    m.fill(Qt::transparent);
    QPainter p(&m);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(lado / 24.0, lado / 24.0);
    dibujar(p, forma, c);
    return m;
}

}  // namespace

QIcon icono(Forma forma, int lado, QColor color) {
    if (!color.isValid()) color = QColor::fromRgba(Escena::color::sobreSuperficie);
    QIcon i;
    i.addPixmap(mapa(forma, lado, color), QIcon::Normal);
    QColor apagado = color;
    // Replaces the colour's alpha rather than multiplying it.
    apagado.setAlphaF(0.38);
    i.addPixmap(mapa(forma, lado, apagado), QIcon::Disabled);
    return i;
}

}  // namespace iconos
