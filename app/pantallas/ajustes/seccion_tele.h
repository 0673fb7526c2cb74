// The settings screen's TV section: the switch that serves the library to
// TVs (stored as `servir_tele` through the environment), and while it
// serves a card with the pairing code, the address and the paired TVs, each
// of which can be forgotten.
#pragma once

#include <QWidget>
#include <optional>

class Entorno;
class Interruptor;
class QLabel;
class QVBoxLayout;

class SeccionTele : public QWidget {
    Q_OBJECT
  public:
    explicit SeccionTele(QWidget* padre = nullptr);
    void reconstruir(Entorno& entorno);

  Q_SIGNALS:
    void error(const QString& mensaje);

  private:
    void activar(bool on);

    Entorno* entorno_ = nullptr;
    std::optional<QString> ip_;
    bool actualizando_ = false;
    Interruptor* interruptor_ = nullptr;
    QLabel* titulo_ = nullptr;
    QLabel* nota_ = nullptr;
    QWidget* tarjeta_ = nullptr;
    QLabel* codigo_ = nullptr;
    QLabel* direccion_ = nullptr;
    QLabel* emparejadas_ = nullptr;
    QWidget* lista_ = nullptr;
    QVBoxLayout* filas_ = nullptr;
};
