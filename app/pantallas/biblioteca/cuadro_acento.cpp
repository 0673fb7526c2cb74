/*
 * Paints a square of fixed size filled with the accent gradient and centres the icon by insetting
 * the square on each edge by half the difference of the two sides, so a side of 40 and an icon of
 * 24 leave 8 pixels all round.
 */
#include "pantallas/biblioteca/cuadro_acento.h"

#include <QPainter>

#include "comun/escena.h"

CuadroAcento::CuadroAcento(iconos::Forma forma, int lado, int radio, int ladoIcono, QWidget* padre)
    : QWidget(padre), forma_(forma), radio_(radio), ladoIcono_(ladoIcono) {
    setFixedSize(lado, lado);
}

void CuadroAcento::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Escena::degradadoAcento(0, width()));
    p.drawRoundedRect(rect(), radio_, radio_);
    const int margen = (width() - ladoIcono_) / 2;
    iconos::icono(forma_, ladoIcono_, QColor::fromRgba(0xFF1A0A12))
        .paint(&p, rect().adjusted(margen, margen, -margen, -margen));
}
