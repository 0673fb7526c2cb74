/*
 * Turns a text into a QR symbol and draws it to fill a fixed square widget. Setting the text
 * encodes at once and keeps the symbol; painting only reads it, so a resize needs no new encoding.
 */
#include "pantallas/fiesta/vista_qr.h"

#include <QPainter>
#include <QPainterPath>

#include "comun/registro_fallos.h"

VistaQr::VistaQr(const QString& texto, int lado, QWidget* padre) : QWidget(padre), lado_(lado) {
    setFixedSize(lado_, lado_);
    setTexto(texto);
}

void VistaQr::setTexto(const QString& texto) {
    texto_ = texto;
    // Cleared before encoding, so a text that fails cannot leave the previous symbol on show.
    codigo_.reset();
    try {
        codigo_ = CodigoQr::texto(texto);
    } catch (const std::exception& e) {
        qCWarning(lcVelisto).noquote() << "qr:" << e.what();
    }
    update();
}

void VistaQr::setLado(int lado) {
    if (lado == lado_) return;
    lado_ = lado;
    setFixedSize(lado_, lado_);
    update();
}

void VistaQr::_pintar(QPainter& p, const QRectF& area, const CodigoQr* codigo) {
    // Without a symbol, 21 modules are assumed just to size the rounded corners. On a side of 96
    // that gives m = 96 / 29, about 3.3 pixels.
    const int tamano = codigo ? codigo->tamano : 21;
    const double m = std::min(area.width(), area.height()) / (tamano + 8);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(area, 2 * m, 2 * m);
    if (codigo) {
        // Each dark square half a pixel larger, so that neighbours overlap
        // and no light seam shows between them.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::black);
        for (int i = 0; i < tamano; ++i)
            for (int j = 0; j < tamano; ++j)
                if (codigo->modulos[i][j])
                    p.drawRect(QRectF(area.left() + (j + 4) * m, area.top() + (i + 4) * m, m + 0.5,
                                      m + 0.5));
    }
    p.restore();
}

void VistaQr::paintEvent(QPaintEvent*) {
    QPainter p(this);
    _pintar(p, QRectF(rect()), codigo_ ? &*codigo_ : nullptr);
}
