/*
 * Draws a gradient button by hand and works out its size from the same numbers. The width from
 * anchoPara and the layout in paintEvent both rest on fuenteEtiqueta, sinMarcas, ladoIcono and
 * kHueco, so a change to one side must be made in the other or the content no longer fits. The
 * enabled state picks the colours in paintEvent and switches the shadow in changeEvent.
 */
#include "comun/boton_escena.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "comun/escena.h"

namespace {
constexpr int kHueco = 10;  // between icon and label

// A button's text without its shortcut marks.
QString sinMarcas(const QString& texto) {
    // A pair "&&" yields one "&" and skips both; a lone "&", also at the end, is dropped. "R&&B
    // &Mix" gives "R&B Mix".
    QString r;
    r.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        if (texto[i] != QLatin1Char('&')) {
            r += texto[i];
        } else if (i + 1 < texto.size() && texto[i + 1] == QLatin1Char('&')) {
            r += QLatin1Char('&');
            ++i;
        }
    }
    return r;
}
}  // namespace

BotonEscena::BotonEscena(const QIcon& icono, const QString& etiqueta, bool grande, QWidget* padre)
    : QAbstractButton(padre), grande_(grande) {
    setIcon(icono);
    setText(etiqueta);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* sombra = new QGraphicsDropShadowEffect(this);
    sombra->setColor(QColor::fromRgba(0x52FF4F7B));
    sombra->setOffset(0, 8);
    sombra->setBlurRadius(24);
    setGraphicsEffect(sombra);
}

void BotonEscena::ponerEtiqueta(const QString& etiqueta) {
    setText(etiqueta);
    updateGeometry();
    update();
}

QFont BotonEscena::fuenteEtiqueta() const {
    QFont f = font();
    // setPixelSize takes whole pixels only, so 16 goes there, while 14.5 is converted to points:
    // at 96 dpi, 14.5 * 72 / 96 = 10.875.
    if (std::abs(tamanoEtiqueta() - std::round(tamanoEtiqueta())) < 1e-9)
        f.setPixelSize(static_cast<int>(tamanoEtiqueta()));
    else
        f.setPointSizeF(tamanoEtiqueta() * 72.0 / logicalDpiY());
    f.setWeight(QFont::Bold);
    return f;
}

QString BotonEscena::etiquetaVisible() const {
    return sinMarcas(text());
}

int BotonEscena::anchoPara(const QString& etiqueta) const {
    const QFontMetricsF fm(fuenteEtiqueta());
    // Small form with an icon and a label 100 wide: 18 * 2 + 18 + 10 + 100 = 164. Rounding up
    // keeps a fraction of a pixel from cutting the label.
    const qreal ancho = relleno() * 2 + (icon().isNull() ? 0 : ladoIcono() + kHueco) +
                        fm.horizontalAdvance(sinMarcas(etiqueta));
    return static_cast<int>(std::ceil(ancho));
}

QSize BotonEscena::sizeHint() const {
    return {anchoPara(text()), alto()};
}

void BotonEscena::changeEvent(QEvent* e) {
    // Disabled, it lies flat: no glow under it.
    if (e->type() == QEvent::EnabledChange) {
        if (auto* sombra = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect()))
            sombra->setEnabled(isEnabled());
    }
    QAbstractButton::changeEvent(e);
}

void BotonEscena::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF caja = rect();
    QPainterPath forma;
    forma.addRoundedRect(caja, radio(), radio());
    // Disabled as the theme's filled buttons are: a muted fill and label.
    const bool activo = isEnabled();
    if (!activo)
        p.fillPath(forma, QColor::fromRgba(Escena::color::contenedorAlto));
    else
        p.fillPath(forma, Escena::degradadoAcento(caja.left(), caja.right()));
    // Pressed is tested before hovered, since the pointer is normally over the button in both
    // cases.
    if (activo && isDown())
        p.fillPath(forma, QColor(0, 0, 0, 40));  // press feedback, clipped to the shape
    else if (activo && underMouse())
        p.fillPath(forma, QColor(255, 255, 255, 20));

    const QColor tinta =
        QColor::fromRgba(activo ? Escena::color::sobrePrimario : Escena::color::pista);
    const QFont f = fuenteEtiqueta();
    const QFontMetricsF fm(f);
    const qreal anchoIcono = icon().isNull() ? 0 : ladoIcono() + kHueco;
    const QString etiqueta = etiquetaVisible();
    const qreal contenido = anchoIcono + fm.horizontalAdvance(etiqueta);
    // Icon, gap and label are centred as one block. With the 164 wide button above, the block is
    // 128 wide and starts at 82 - 64 = 18, exactly the padding; the label follows at 46.
    qreal x = caja.center().x() - contenido / 2;
    if (!icon().isNull()) {
        const QRect r(static_cast<int>(x), static_cast<int>(caja.center().y() - ladoIcono() / 2.0),
                      ladoIcono(), ladoIcono());
        // Icons are drawn as masks in the label colour.
        QPixmap mapa = icon().pixmap(r.size(), devicePixelRatioF());
        QPainter tinte(&mapa);
        // SourceIn keeps the icon's transparency and replaces its colour, so only the shape of the
        // icon matters.
        tinte.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tinte.fillRect(mapa.rect(), tinta);
        // The painter must let go of the pixmap before the pixmap is drawn.
        tinte.end();
        p.drawPixmap(r, mapa);
        x += anchoIcono;
    }
    p.setFont(f);
    p.setPen(tinta);
    // The label has already lost its marks, and without a mnemonic flag drawText shows a remaining
    // "&" as it is.
    p.drawText(QRectF(x, caja.top(), caja.right() - x, caja.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, etiqueta);
}
