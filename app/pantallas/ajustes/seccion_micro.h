// The settings screen's phone-microphone section: the switch that starts
// and stops the environment's receiver, and while it listens a card with the
// code, the address and the connected phone. The choice is not stored.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Entorno;
class Interruptor;
class MotorNucleo;
class QLabel;
class ReceptorRemoto;

class SeccionMicro : public QWidget {
    Q_OBJECT
  public:
    // Makes the receiver for the engine; by default a ReceptorMicro on its
    // usual ports. Tests give their own.
    using Fabrica = std::function<std::unique_ptr<ReceptorRemoto>(MotorNucleo&)>;

    explicit SeccionMicro(QWidget* padre = nullptr);
    void ponerFabrica(Fabrica fabrica) { fabrica_ = std::move(fabrica); }

    // Puts the environment's state into the widgets; the texts in the
    // current language.
    void reconstruir(Entorno& entorno);

  Q_SIGNALS:
    // A failure for the screen's message line, already in the user's words.
    void error(const QString& mensaje);

  private:
    void activar(bool on);

    Entorno* entorno_ = nullptr;
    Fabrica fabrica_;
    std::optional<QString> ip_;  // fetched after a switch, kept while the screen is open
    bool actualizando_ = false;
    Interruptor* interruptor_ = nullptr;
    QLabel* titulo_ = nullptr;
    QLabel* nota_ = nullptr;
    QWidget* tarjeta_ = nullptr;
    QLabel* icono_ = nullptr;
    QLabel* codigo_ = nullptr;
    QLabel* direccion_ = nullptr;
    QLabel* conexion_ = nullptr;
};
