// The settings screen's section for singing without headphones (the echo
// canceller on, monitoring off).
#pragma once

#include <QWidget>

class Interruptor;
class QLabel;

class SeccionSinCascos : public QWidget {
    Q_OBJECT
  public:
    explicit SeccionSinCascos(QWidget* padre = nullptr);
    void retraducir();
    // Only with a calibrated latency can the switch be used.
    void mostrar(bool activo, bool habilitado);

  Q_SIGNALS:
    // The user turned the switch (not mostrar).
    void cambiado(bool activo);

  private:
    QLabel* titulo_ = nullptr;
    QLabel* nota_ = nullptr;
    Interruptor* interruptor_ = nullptr;
    bool mostrando_ = false;
};
