// The top bar of a screen pushed over another: a back arrow that returns to
// the screen below and the screen's title in the large title style. A screen
// adds its own controls at the right through `capa()`.
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;
class Pantalla;

class BarraSuperior : public QWidget {
    Q_OBJECT
  public:
    // `pantalla` is the bar's parent; the arrow goes back on its navigator.
    explicit BarraSuperior(Pantalla* pantalla);

    QToolButton* atras() const { return atras_; }
    // Plain text; it gives up width to the controls beside it rather than
    // widening the window (titles can be outside text such as a song name).
    QLabel* titulo() const { return titulo_; }
    QHBoxLayout* capa() const { return capa_; }

  private:
    QToolButton* atras_;
    QLabel* titulo_;
    QHBoxLayout* capa_;
};
