/*
 * Measures and paints a chip whose look follows the button's own state: checked, enabled and under
 * the mouse. `anchoPara` is the single source of the width: `sizeHint` asks for it and
 * `paintEvent` uses it to centre the content.
 */
#include "pantallas/cantar/chip_conmutable.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "comun/escena.h"

namespace {
// Measuring and painting must share this font, or the label would not fit the width computed for
// it.
QFont fuenteChip() {
    QFont f = Escena::estilo(Escena::RolTexto::etiquetaGrande).fuente;
    f.setWeight(QFont::DemiBold);
    return f;
}
}  // namespace

ChipConmutable::ChipConmutable(const QIcon& icono, const QString& etiqueta, bool conmutable,
                               QWidget* padre)
    : QAbstractButton(padre) {
    setIcon(icono);
    setIconSize(QSize(18, 18));
    ponerEtiqueta(etiqueta);
    setCheckable(conmutable);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ChipConmutable::ponerEtiqueta(const QString& etiqueta) {
    if (etiqueta == text()) return;
    // `setText` turns an "&" into a shortcut, so the clearing has to come after it.
    setText(etiqueta);
    // The label is drawn as it stands: an "&" in it is no shortcut mark.
    setShortcut(QKeySequence());
    updateGeometry();
    update();
}

int ChipConmutable::anchoPara(const QString& etiqueta) const {
    const QFontMetrics m(fuenteChip());
    // Left margin, icon, gap, label and right margin: a label 100 pixels wide makes a chip of 152.
    return 12 + 18 + 8 + m.horizontalAdvance(etiqueta) + 14;
}

QSize ChipConmutable::sizeHint() const {
    return {anchoPara(text()), 36};
}

void ChipConmutable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.38);
    // The half-pixel inset keeps the 1-pixel outline whole inside the widget.
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool marcado = isCheckable() && isChecked();
    QColor fondo = QColor::fromRgba(marcado ? Escena::color::contenedorPrimario
                                            : Escena::color::contenedorAlto);
    if (underMouse() && isEnabled()) fondo = fondo.lighter(118);
    p.setPen(
        QPen(QColor::fromRgba(marcado ? Escena::color::primario : Escena::color::contorno), 1));
    p.setBrush(fondo);
    p.drawRoundedRect(caja, 10, 10);
    // A chip kept wider than its label (see anchoPara) centres its content.
    const int x = std::max(0, (width() - anchoPara(text())) / 2);
    icon().paint(&p, QRect(x + 12, (height() - 18) / 2, 18, 18));
    p.setFont(fuenteChip());
    p.setPen(QColor::fromRgba(Escena::color::sobreSuperficie));
    // 38 is the icon's margin, its width and the gap (12 + 18 + 8).
    p.drawText(QRect(x + 38, 0, width() - x - 38 - 10, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
}
