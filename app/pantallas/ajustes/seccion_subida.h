// The settings screen's song-upload section (outside cloud mode only), with
// the divider above it, so that both hide together.
#pragma once

#include <QWidget>

class Interruptor;
class QLabel;

class SeccionSubida : public QWidget {
    Q_OBJECT
  public:
    explicit SeccionSubida(QWidget* padre = nullptr);
    void retraducir();
    void mostrar(bool activa);

  Q_SIGNALS:
    // The user turned the switch (not mostrar).
    void cambiada(bool activa);

  private:
    QLabel* titulo_ = nullptr;
    QLabel* nota_ = nullptr;
    Interruptor* interruptor_ = nullptr;
    bool mostrando_ = false;
};
