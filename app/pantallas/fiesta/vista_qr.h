// A text shown as a QR Code that a phone camera reads from across a room: a
// white rounded square with a quiet zone of 4 modules, the dark modules in
// black. Every change of the text encodes it anew; nothing is cached.
#pragma once

#include <QWidget>
#include <optional>

#include "fiesta/codigo_qr.h"

class QPainter;

class VistaQr : public QWidget {
  public:
    // `lado`: the side of the square, in logical pixels.
    explicit VistaQr(const QString& texto = {}, int lado = 96, QWidget* padre = nullptr);

    // Encodes the text's UTF-8 bytes and repaints. A text that does not fit
    // is logged and leaves the white square.
    void setTexto(const QString& texto);
    const QString& texto() const { return texto_; }
    void setLado(int lado);
    int lado() const { return lado_; }
    const std::optional<CodigoQr>& codigo() const { return codigo_; }

    QSize sizeHint() const override { return {lado_, lado_}; }

    // Paints a symbol over `area`: module side = the shorter side / (tamano
    // + 8), a real number; the white background covers the whole area.
    static void _pintar(QPainter& p, const QRectF& area, const CodigoQr* codigo);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString texto_;
    int lado_;
    std::optional<CodigoQr> codigo_;
};
