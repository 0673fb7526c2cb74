// The call-to-action button: a rounded rectangle filled with the accent
// gradient, with a soft pink shadow, an icon and a label. The label follows
// the rule of every button's text: "&&" shows one "&", and a lone "&" marks
// the next letter as the shortcut and is not shown (so a name with "&" is
// given doubled, as for a push button).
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
    // The label as it is drawn.
    QString etiquetaVisible() const;
    // The width the button takes with `etiqueta` (a button whose label
    // changes keeps its widest form with it).
    int anchoPara(const QString& etiqueta) const;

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
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

  private:
    bool grande_;
};
