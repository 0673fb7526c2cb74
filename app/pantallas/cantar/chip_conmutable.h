// A rounded chip button with an icon and a label: checkable for the panel's
// switches (filled in the primary container colour while selected), or a
// plain face for a menu button. Its label is painted as plain text.
#pragma once

#include <QAbstractButton>

class ChipConmutable : public QAbstractButton {
    Q_OBJECT
  public:
    ChipConmutable(const QIcon& icono, const QString& etiqueta, bool conmutable = true,
                   QWidget* padre = nullptr);

    void ponerEtiqueta(const QString& etiqueta);
    // The width the chip takes with `etiqueta`.
    int anchoPara(const QString& etiqueta) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override;
};
