#include "pantallas/cantar/chip_conmutable.h"

#include <QFontMetrics>
#include <QPainter>

#include "comun/escena.h"

namespace {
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
    setText(etiqueta);
    setCheckable(conmutable);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ChipConmutable::ponerEtiqueta(const QString& etiqueta) {
    if (etiqueta == text()) return;
    setText(etiqueta);
    updateGeometry();
    update();
}

QSize ChipConmutable::sizeHint() const {
    const QFontMetrics m(fuenteChip());
    return {12 + 18 + 8 + m.horizontalAdvance(text()) + 14, 36};
}

void ChipConmutable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.38);
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool marcado = isCheckable() && isChecked();
    QColor fondo = QColor::fromRgba(marcado ? Escena::color::contenedorPrimario
                                            : Escena::color::contenedorAlto);
    if (underMouse() && isEnabled()) fondo = fondo.lighter(118);
    p.setPen(
        QPen(QColor::fromRgba(marcado ? Escena::color::primario : Escena::color::contorno), 1));
    p.setBrush(fondo);
    p.drawRoundedRect(caja, 10, 10);
    icon().paint(&p, QRect(12, (height() - 18) / 2, 18, 18));
    p.setFont(fuenteChip());
    p.setPen(QColor::fromRgba(Escena::color::sobreSuperficie));
    p.drawText(QRect(38, 0, width() - 38 - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
