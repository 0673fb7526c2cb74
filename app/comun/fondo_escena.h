// A screen background: two soft glows (pink above the top right, violet below
// the bottom left) over the surface colour, behind the content.
#pragma once

#include <QWidget>

class FondoEscena : public QWidget {
    Q_OBJECT
  public:
    // Takes ownership of `contenido` and lays it out to fill the box.
    explicit FondoEscena(QWidget* contenido = nullptr, QWidget* padre = nullptr);

    QWidget* contenido() const { return contenido_; }
    void ponerContenido(QWidget* contenido);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QWidget* contenido_ = nullptr;
};
