/*
 * Draws line icons on a 24 x 24 grid and hands them out as cached QIcon objects. `icono` settles
 * the colour and looks the request up; on a miss it passes a callback around `dibujar` to the
 * shared icon maker and stores the result. `dibujar` sets a round 2-wide pen and an empty brush,
 * and each shape changes these only where it needs a fill. The cache is a function-local static
 * changed without a lock, which is why calls must stay on one thread.
 */
#include "pantallas/cantar/iconos_cantar.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "comun/escena.h"
#include "comun/iconos.h"

namespace iconos_cantar {

namespace {

// `escala` shrinks the head and the shoulder width around `cx`, but the heights stay fixed: the
// head is centred at y 8 and the shoulder box runs from 14 to 25. Only the upper half of that box
// is drawn, so the shoulders end at y 19.5.
void persona(QPainter& p, double cx, double escala) {
    p.drawEllipse(QPointF(cx, 8), 3.6 * escala, 3.6 * escala);
    p.drawArc(QRectF(cx - 7 * escala, 14, 14 * escala, 11), 0, 180 * 16);
}

// The painter's pen and brush are set here and not restored, so a shape that changes them must be
// the last thing drawn with that painter or be followed by a fresh setup.
void dibujar(QPainter& p, Forma forma, const QColor& c) {
    p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (forma) {
        case Forma::repetir:
            // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock. The
            // two arcs cover 30 to 180 and 210 to 360 degrees, leaving 30-degree gaps where the
            // arrow heads sit.
            p.drawArc(QRectF(4, 5, 16, 14), 30 * 16, 150 * 16);
            p.drawArc(QRectF(4, 5, 16, 14), 210 * 16, 150 * 16);
            p.drawPolyline(QPolygonF({QPointF(16, 4), QPointF(19, 7), QPointF(15.5, 9)}));
            p.drawPolyline(QPolygonF({QPointF(8, 20), QPointF(5, 17), QPointF(8.5, 15)}));
            break;
        case Forma::salvavidas:
            p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
            p.drawEllipse(QPointF(12, 12), 3.8, 3.8);
            for (int i = 0; i < 4; ++i) {
                // The spokes lie at 45, 135, 225 and 315 degrees and span the space between the
                // two rings. The first runs from about (14.7, 14.7) to (18, 18).
                const double a = std::numbers::pi / 4 + i * std::numbers::pi / 2;
                p.drawLine(QPointF(12 + 3.8 * std::cos(a), 12 + 3.8 * std::sin(a)),
                           QPointF(12 + 8.5 * std::cos(a), 12 + 8.5 * std::sin(a)));
            }
            break;
        case Forma::estrella: {
            QPolygonF e;
            for (int i = 0; i < 10; ++i) {
                // Ten corners, 36 degrees apart, alternate between the tips (9.5) and the notches
                // (4.2). Starting at -90 degrees puts the first tip on top, at (12, 3.3), because
                // y grows downwards. The centre is at 12.8 since the lower tips reach only to
                // about 20.5; with 12 the star would sit too high.
                const double r = (i % 2) ? 4.2 : 9.5;
                const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
                e << QPointF(12 + r * std::cos(a), 12.8 + r * std::sin(a));
            }
            p.setBrush(c);
            p.drawPolygon(e);
            break;
        }
        case Forma::parar:
            // Without a pen the square stays exactly 12 wide; the 2-wide outline would add 1 on
            // every side.
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
            break;
        case Forma::menos:
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case Forma::mas:
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            break;
        case Forma::altavoz: {
            QPainterPath a;
            a.moveTo(3.5, 9.5);
            a.lineTo(7.5, 9.5);
            a.lineTo(12, 5);
            a.lineTo(12, 19);
            a.lineTo(7.5, 14.5);
            a.lineTo(3.5, 14.5);
            a.closeSubpath();
            p.drawPath(a);
            // From -60 degrees over a span of 120, each wave is symmetric about three o'clock.
            // Both boxes are centred on y 12, level with the loudspeaker.
            p.drawArc(QRectF(11, 8, 6, 8), -60 * 16, 120 * 16);
            p.drawArc(QRectF(11, 4.5, 10, 15), -60 * 16, 120 * 16);
            break;
        }
        case Forma::traducir: {
            // An "A" at the back and a speech card at the front.
            p.drawLine(QPointF(3, 14), QPointF(6.5, 4));
            p.drawLine(QPointF(6.5, 4), QPointF(10, 14));
            p.drawLine(QPointF(4.3, 10.5), QPointF(8.7, 10.5));
            p.drawRoundedRect(QRectF(11, 9, 10, 11), 2, 2);
            p.drawLine(QPointF(13.5, 13), QPointF(18.5, 13));
            p.drawLine(QPointF(16, 11.5), QPointF(16, 13));
            p.drawLine(QPointF(14, 17.5), QPointF(18, 14));
            break;
        }
        case Forma::hablar: {
            // This path hides the colour parameter `c` within the case. It is left open at the
            // bottom, so no line closes the neck between (11.5, 20) and (4, 20).
            QPainterPath c;
            c.moveTo(4, 20);
            c.lineTo(4, 15);
            c.cubicTo(1.5, 12, 2.5, 4, 9, 4);
            c.cubicTo(13, 4, 14.5, 7, 14.5, 9);
            c.lineTo(16, 12.5);
            c.lineTo(14.5, 13);
            c.lineTo(14.5, 16);
            c.lineTo(11.5, 16);
            c.lineTo(11.5, 20);
            p.drawPath(c);
            p.drawArc(QRectF(15, 7, 5, 8), -50 * 16, 100 * 16);
            p.drawArc(QRectF(15, 4.5, 8, 13), -50 * 16, 100 * 16);
            break;
        }
        case Forma::compartir:
            // The links stop just outside the circles: (8.6, 10.6) is about 2.95 from the centre
            // (6, 12), whose radius is 2.8. The circles are not filled, so longer lines would show
            // inside them.
            p.drawLine(QPointF(8.6, 10.6), QPointF(15.4, 7.2));
            p.drawLine(QPointF(8.6, 13.4), QPointF(15.4, 16.8));
            p.drawEllipse(QPointF(6, 12), 2.8, 2.8);
            p.drawEllipse(QPointF(18, 6), 2.8, 2.8);
            p.drawEllipse(QPointF(18, 18), 2.8, 2.8);
            break;
        case Forma::guardar: {
            QPainterPath d;
            d.moveTo(4, 4);
            d.lineTo(16.5, 4);
            d.lineTo(20, 7.5);
            d.lineTo(20, 20);
            d.lineTo(4, 20);
            d.closeSubpath();
            p.drawPath(d);
            p.drawPolyline(
                QPolygonF({QPointF(8, 4), QPointF(8, 8.5), QPointF(15, 8.5), QPointF(15, 4)}));
            p.drawRect(QRectF(7.5, 13, 9, 7));
            break;
        }
        case Forma::auriculares:
            p.drawArc(QRectF(4, 4, 16, 16), 0, 180 * 16);
            p.drawLine(QPointF(4, 12), QPointF(4, 15));
            p.drawLine(QPointF(20, 12), QPointF(20, 15));
            p.setBrush(c);
            p.drawRoundedRect(QRectF(3, 13, 4.5, 7), 1.5, 1.5);
            p.drawRoundedRect(QRectF(16.5, 13, 4.5, 7), 1.5, 1.5);
            break;
        case Forma::persona:
            persona(p, 12, 1.0);
            break;
        case Forma::personas:
            // At 0.8 the shoulders span 2.4 to 13.6 and 10.9 to 22.1, so the two figures overlap a
            // little and still fit the grid.
            persona(p, 8, 0.8);
            persona(p, 16.5, 0.8);
            break;
        case Forma::tomas:
            p.drawRoundedRect(QRectF(7, 3.5, 13.5, 13.5), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(3.5, 20.5), QPointF(17, 20.5)}));
            p.drawEllipse(QPointF(12.2, 12.8), 1.8, 1.8);
            p.drawPolyline(QPolygonF({QPointF(14, 12.8), QPointF(14, 7), QPointF(16.5, 7.8)}));
            break;
    }
}

}  // namespace

QIcon icono(Forma forma, int lado, QColor color) {
    // Done before the key is made, so that an invalid colour and the same colour given explicitly
    // share one entry.
    if (!color.isValid()) color = QColor::fromRgba(Escena::color::sobreSuperficie);
    static QHash<QString, QIcon> cache;
    // The slashes keep the numbers apart: shape 1 at size 12 cannot be taken for shape 11 at size
    // 2. The colour goes in with its alpha.
    const QString clave = QStringLiteral("%1/%2/%3").arg(int(forma)).arg(lado).arg(color.rgba());
    if (auto it = cache.constFind(clave); it != cache.constEnd()) return *it;
    QColor apagado = color;
    // Scales the colour's own alpha instead of replacing it: 0.5 becomes 0.19.
    apagado.setAlphaF(color.alphaF() * 0.38);
    // The callback captures only the shape and receives the colour as an argument, so the same
    // drawing can serve the normal and the disabled look.
    const QIcon i = iconos::iconoDibujado(
        [forma](QPainter& p, const QColor& c) { dibujar(p, forma, c); }, lado, color, apagado);
    cache.insert(clave, i);
    return i;
}

}  // namespace iconos_cantar
