/*
 * Paints a rounded square with a diagonal gradient whose two colours come from the title, then
 * lets child widgets draw on top. Qt paints children after their parent, so the layers are
 * gradient, overlay, sheen. resizeEvent stretches both children over the widget and raises the
 * sheen again.
 */
#include "comun/portada.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "comun/escena.h"

namespace {

QPainterPath formaPortada(const QRectF& caja, qreal radio) {
    QPainterPath forma;
    forma.addRoundedRect(caja, radio, radio);
    return forma;
}

// The sheen lies over everything, the overlay included, so it is a child
// widget of its own raised above the overlay; it lets input through.
class Brillo : public QWidget {
  public:
    Brillo(qreal radio, QWidget* padre) : QWidget(padre), radio_(radio) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF caja = rect();
        // The centre lies 40 % of the way from the middle to the top left corner: in a 100 x 100
        // box at (30, 30), with a radius of 70. Both stops are white, so only the opacity fades.
        const QPointF centro(caja.center().x() - 0.4 * caja.width() / 2,
                             caja.center().y() - 0.4 * caja.height() / 2);
        QRadialGradient g(centro, 0.7 * std::min(caja.width(), caja.height()));
        g.setColorAt(0, QColor::fromRgba(0x55FFFFFF));
        g.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
        p.fillPath(formaPortada(caja, radio_), g);
    }

  private:
    qreal radio_;
};

}  // namespace

Portada::Portada(const QString& titulo, qreal lado, QWidget* superpuesto, QWidget* padre)
    : QWidget(padre), titulo_(titulo), lado_(lado), superpuesto_(superpuesto) {
    // Rounded up so that a fractional side still fits: 90.5 gives a 91 pixel widget, while the
    // gradient is painted 90.5 wide.
    const int l = static_cast<int>(std::ceil(lado));
    setFixedSize(l, l);
    // Reparenting makes the cover the owner of the overlay.
    if (superpuesto_) superpuesto_->setParent(this);
    brillo_ = new Brillo(radio(), this);
    brillo_->raise();
}

QSize Portada::sizeHint() const {
    const int l = static_cast<int>(std::ceil(lado_));
    return {l, l};
}

void Portada::resizeEvent(QResizeEvent*) {
    if (superpuesto_) superpuesto_->setGeometry(rect());
    brillo_->setGeometry(rect());
    brillo_->raise();
}

void Portada::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF caja(0, 0, lado_, lado_);
    const auto [a, b] = Escena::portada(titulo_);
    QLinearGradient g(caja.topLeft(), caja.bottomRight());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillPath(formaPortada(caja, radio()), g);
}
