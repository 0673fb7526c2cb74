// A per-frame ticker owned by its screen: it calls back about sixty times a
// second with the seconds since it started, and runs only while its screen
// is on top of the stack (covered or closed, it stops).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class Pantalla;

class Ticker : public QObject {
    Q_OBJECT
  public:
    using Cuadro = std::function<void(double segundos)>;

    Ticker(Pantalla* dueno, Cuadro cuadro);

    void iniciar();
    void detener();
    bool enMarcha() const { return reloj_.isActive(); }
    bool pedido() const { return pedido_; }

  private:
    void actualizar();

    Pantalla* dueno_;
    Cuadro cuadro_;
    QTimer reloj_;
    QElapsedTimer transcurrido_;
    bool pedido_ = false;
};
