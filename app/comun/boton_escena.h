// The call-to-action button: a rounded rectangle filled with the accent
// gradient, with a soft pink shadow, an icon and a label.
#pragma once

#include <QAbstractButton>
#include <QIcon>

class BotonEscena : public QAbstractButton {
    Q_OBJECT
  public:
    BotonEscena(const QIcon& icono, const QString& etiqueta, bool grande = false,
                QWidget* padre = nullptr);

    bool grande() const { return grande_; }
    void ponerEtiqueta(const QString& etiqueta);

    // Geometry of the two forms.
    int alto() const { return grande_ ? 54 : 44; }
    int ladoIcono() const { return grande_ ? 22 : 18; }
    qreal tamanoEtiqueta() const { return grande_ ? 16 : 14.5; }
    int relleno() const { return grande_ ? 26 : 18; }
    int radio() const { return grande_ ? 14 : 12; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QFont fuenteEtiqueta() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    bool grande_;
};
