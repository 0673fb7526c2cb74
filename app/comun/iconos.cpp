/*
 * Turns vector shapes into icons. icono() fills in the default colour, looks the request up in a
 * cache and on a miss passes dibujar, bound to one shape, to iconoDibujado(). That calls mapa()
 * for each pixel density and state, and mapa() sets up a scaled painter, so that drawing code
 * works only in 24 x 24 grid units whatever the final size. iconoDibujado() can also be called
 * directly with other drawing code and then bypasses the cache.
 */
#include "comun/iconos.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "comun/escena.h"

namespace iconos {

namespace {

// Draws the shape on a 24 x 24 design grid, scaled to the pixmap.
void dibujar(QPainter& p, Forma forma, const QColor& c) {
    // The width is in grid units and scales with the icon: 2 logical pixels at size 24, 4 at size
    // 48. Each case may change pen and brush without restoring them, since mapa() makes a new
    // painter for every pixmap.
    QPen trazo(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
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
            for (int i = 0; i < 6; ++i) {
                // The six bars stand 3.2 apart, from x = 4 to x = 20, centred on y = 12; the
                // third, 16 high, runs from y = 4 to y = 20.
                const double x = 4 + i * 3.2;
                p.drawLine(QPointF(x, 12 - alturas[i] / 2), QPointF(x, 12 + alturas[i] / 2));
            }
            break;
        }
        case Forma::reproducir:
        case Forma::reproducirCirculo: {
            const bool circulo = forma == Forma::reproducirCirculo;
            // The ring needs the outline pen, so it is drawn before the pen is removed for the
            // filled triangle.
            if (circulo) p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            QPainterPath t;
            // Shrinks the triangle about the grid's centre so that it fits in the ring: its tip is
            // at x = 18 alone and at x = 15.3 inside the ring.
            const double s = circulo ? 0.55 : 1.0;
            t.moveTo(12 + (-3.5) * s, 12 - 6 * s);
            t.lineTo(12 + 6 * s, 12);
            t.lineTo(12 + (-3.5) * s, 12 + 6 * s);
            t.closeSubpath();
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
        case Forma::microfono:
            p.setBrush(c);
            p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
            p.setBrush(Qt::NoBrush);
            // drawArc takes sixteenths of a degree, counter-clockwise from three o'clock. Starting
            // at 180 and spanning 180 degrees gives the lower half, the cradle under the capsule.
            p.drawArc(QRectF(6, 6, 12, 12), 180 * 16, 180 * 16);
            p.drawLine(QPointF(12, 18), QPointF(12, 21));
            p.drawLine(QPointF(9, 21), QPointF(15, 21));
            break;
        case Forma::fuego: {
            QPainterPath f;
            f.moveTo(12, 2.5);
            f.cubicTo(14, 7, 19, 9, 19, 14.5);
            f.cubicTo(19, 18.5, 16, 21.5, 12, 21.5);
            f.cubicTo(8, 21.5, 5, 18.5, 5, 14.5);
            f.cubicTo(5, 11, 7.5, 9.5, 8.5, 7.5);
            f.cubicTo(9.5, 10, 10.5, 11, 11.5, 11);
            // The last curve ends at the starting point, so the outline is closed without
            // closeSubpath().
            f.cubicTo(12.5, 8.5, 12.5, 5.5, 12, 2.5);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPath(f);
            break;
        }
        case Forma::trofeo: {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            QPainterPath copa;
            copa.moveTo(7, 4);
            copa.lineTo(17, 4);
            copa.lineTo(17, 9);
            copa.cubicTo(17, 12.5, 14.5, 14.5, 12, 14.5);
            copa.cubicTo(9.5, 14.5, 7, 12.5, 7, 9);
            copa.closeSubpath();
            p.drawPath(copa);
            p.drawRect(QRectF(11, 14, 2, 4));
            p.drawRoundedRect(QRectF(8, 18, 8, 2.5), 1, 1);
            // The cup is filled without an outline; the handles are lines again and need the pen
            // back. The left arc runs from 90 to 270 degrees and the right one from 270 to 90, so
            // both bulge outwards.
            p.setPen(trazo);
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(3.5, 5, 5, 6), 90 * 16, 180 * 16);
            p.drawArc(QRectF(15.5, 5, 5, 6), 270 * 16, 180 * 16);
            break;
        }
        case Forma::mas:
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case Forma::puntos:
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            for (double y : {5.5, 12.0, 18.5}) p.drawEllipse(QPointF(12, y), 2, 2);
            break;
        case Forma::musica:
            p.setBrush(c);
            p.drawEllipse(QPointF(8.5, 17.5), 3, 2.5);
            p.setBrush(Qt::NoBrush);
            p.drawLine(QPointF(11.5, 17.5), QPointF(11.5, 4));
            p.drawLine(QPointF(11.5, 4), QPointF(18, 6.5));
            break;
        case Forma::buscar:
            p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
            p.drawLine(QPointF(15, 15), QPointF(20, 20));
            break;
        case Forma::ecualizador:
            // A thicker pen than the common one, so that the three lines read as solid bars.
            p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(6, 20), QPointF(6, 12));
            p.drawLine(QPointF(12, 20), QPointF(12, 4));
            p.drawLine(QPointF(18, 20), QPointF(18, 9));
            break;
        case Forma::error:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(12, 7), QPointF(12, 13));
            // The dot of the exclamation mark is filled without a pen; the 2-unit outline would
            // nearly double its 1.3 radius.
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
            break;
        case Forma::cruz:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case Forma::importar:
            p.drawLine(QPointF(12, 3), QPointF(12, 14));
            p.drawLine(QPointF(7.5, 9.5), QPointF(12, 14));
            p.drawLine(QPointF(16.5, 9.5), QPointF(12, 14));
            p.drawPolyline(
                QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
            break;
        case Forma::ajustes: {
            p.drawEllipse(QPointF(12, 12), 3, 3);
            for (int i = 0; i < 8; ++i) {
                // Eight teeth, 45 degrees apart, reach from radius 6 to 8.5. For i = 1 the line
                // goes from about (16.2, 16.2) to (18, 18).
                const double a = i * M_PI / 4;
                p.drawLine(QPointF(12 + 6 * std::cos(a), 12 + 6 * std::sin(a)),
                           QPointF(12 + 8.5 * std::cos(a), 12 + 8.5 * std::sin(a)));
            }
            p.drawEllipse(QPointF(12, 12), 6, 6);
            break;
        }
        case Forma::cuenta:
            p.drawEllipse(QPointF(12, 8), 4, 4);
            // Only the upper half of the ellipse is drawn, from (4.5, 20) over (12, 14) to (19.5,
            // 20): the shoulders.
            p.drawArc(QRectF(4.5, 14, 15, 12), 0, 180 * 16);
            break;
        case Forma::biblioteca:
            p.drawRoundedRect(QRectF(4, 4, 16, 16), 3, 3);
            p.drawLine(QPointF(8, 9), QPointF(16, 9));
            p.drawLine(QPointF(8, 13), QPointF(16, 13));
            p.drawLine(QPointF(8, 17), QPointF(13, 17));
            break;
        case Forma::fiesta:
            p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(9, 7), QPointF(17, 15)}));
            p.drawLine(QPointF(14, 4), QPointF(15, 7));
            p.drawLine(QPointF(19, 8), QPointF(17, 10));
            p.drawLine(QPointF(20, 3), QPointF(19, 5));
            break;
        case Forma::juegos:
            p.drawRoundedRect(QRectF(3, 7, 18, 11), 5, 5);
            p.drawLine(QPointF(8, 10.5), QPointF(8, 14.5));
            p.drawLine(QPointF(6, 12.5), QPointF(10, 12.5));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QPointF(15.5, 11), 1.3, 1.3);
            p.drawEllipse(QPointF(17.5, 14), 1.3, 1.3);
            break;
        case Forma::voz:
            for (int i = 0; i < 5; ++i) {
                // Gives the heights 5, 10, 16, 10, 5, symmetric about the middle bar.
                const double h = (i == 2) ? 16 : (i % 2 ? 10 : 5);
                p.drawLine(QPointF(4 + i * 4, 12 - h / 2), QPointF(4 + i * 4, 12 + h / 2));
            }
            break;
        case Forma::candado:
            p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
            // The half ellipse ends at y = 10, while the body starts at y = 11; the two short
            // lines below close that gap.
            p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
            p.drawLine(QPointF(8, 10), QPointF(8, 11));
            p.drawLine(QPointF(16, 10), QPointF(16, 11));
            break;
        case Forma::texto:
            p.drawLine(QPointF(4, 9), QPointF(20, 9));
            p.drawLine(QPointF(4, 15), QPointF(14, 15));
            break;
        case Forma::anadirPersona:
            p.drawEllipse(QPointF(10, 8), 3.5, 3.5);
            p.drawArc(QRectF(3, 14, 14, 12), 0, 180 * 16);
            p.drawLine(QPointF(19, 7), QPointF(19, 13));
            p.drawLine(QPointF(16, 10), QPointF(22, 10));
            break;
        case Forma::repetir:
            // Starts at 60 degrees and spans 270, which leaves a quarter open on the right. The
            // arrowhead drawn next sits at the arc's start, near (15.5, 6).
            p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 270 * 16);
            p.drawPolyline(QPolygonF({QPointF(15, 3.5), QPointF(15.5, 7), QPointF(12, 8)}));
            break;
        case Forma::pantallaCompleta:
            p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}));
            p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}));
            p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}));
            p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(4, 20), QPointF(4, 15)}));
            break;
        case Forma::mando:
            p.drawRoundedRect(QRectF(7, 3, 10, 18), 3, 3);
            p.drawEllipse(QPointF(12, 8), 2, 2);
            p.drawLine(QPointF(10, 13.5), QPointF(14, 13.5));
            p.drawLine(QPointF(10, 17), QPointF(14, 17));
            break;
    }
}

QPixmap mapa(const std::function<void(QPainter&, const QColor&)>& dibujo, const QColor& c, int lado,
             qreal escala) {
    // The pixmap is sized in device pixels, while the ratio set next keeps the painter in logical
    // ones. For a `lado` of 36 at 2x that is 72 pixels a side; the painter's scale of 1.5 times
    // the ratio of 2 makes one grid unit 3 device pixels.
    QPixmap px(QSize(lado, lado) * escala);
    px.setDevicePixelRatio(escala);
    // A new pixmap holds undefined pixels, so it must be cleared before shapes are drawn that
    // leave most of it uncovered.
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(lado / 24.0, lado / 24.0);
    dibujo(p, c);
    return px;
}

}  // namespace

// `dibujar` is called before this returns, twice, or four times with a valid `apagado`, and is not
// kept, so it may capture local variables by reference.
QIcon iconoDibujado(const std::function<void(QPainter&, const QColor&)>& dibujar, int lado,
                    const QColor& color, const QColor& apagado) {
    QIcon i;
    // 2x keeps the lines crisp on high-density screens.
    for (qreal escala : {1.0, 2.0}) i.addPixmap(mapa(dibujar, color, lado, escala), QIcon::Normal);
    if (apagado.isValid())
        for (qreal escala : {1.0, 2.0})
            i.addPixmap(mapa(dibujar, apagado, lado, escala), QIcon::Disabled);
    return i;
}

QIcon icono(Forma forma, int lado, QColor color, bool atenuada) {
    // Resolved before the key is built, so that the default colour and the same colour passed
    // explicitly share one entry.
    if (!color.isValid()) color = QColor::fromRgba(Escena::color::sobreSuperficie);
    // Cards are made as they scroll into view: draw each icon once.
    static QHash<quint64, QIcon> hechos;
    // Packs the request into 64 bits: shape in bits 56 to 63, `atenuada` in bit 55, size in bits
    // 32 to 54, colour with its alpha in bits 0 to 31. The mask keeps a size from spilling into
    // the flag and the shape. The shape has eight bits, so its values must stay below 256.
    // Anything new that changes the drawing must enter the key, or a wrong icon would be answered.
    const quint64 clave = (quint64(forma) << 56) | (quint64(atenuada) << 55) |
                          (quint64(lado & 0x7FFFFF) << 32) | color.rgba();
    if (auto it = hechos.constFind(clave); it != hechos.constEnd()) return *it;
    QColor apagado;
    if (atenuada) {
        apagado = color;
        // Replaces the colour's own alpha rather than multiplying it: a colour at 50 % also
        // becomes 38 % when disabled.
        apagado.setAlphaF(0.38);
    }
    const QIcon i = iconoDibujado([forma](QPainter& p, const QColor& c) { dibujar(p, forma, c); },
                                  lado, color, apagado);
    hechos.insert(clave, i);
    return i;
}

}  // namespace iconos
