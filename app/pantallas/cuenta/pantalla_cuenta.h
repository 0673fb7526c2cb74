// The account screen: whether the application is signed in with the cloud
// service, and the sign-out. It reads the environment when first shown and
// rebuilds on every announcement of it.
#pragma once

#include <functional>

#include "comun/pantalla.h"

class BarraSuperior;
class Entorno;
class QVBoxLayout;
class QWidget;

class PantallaCuenta : public Pantalla {
    Q_OBJECT
  public:
    explicit PantallaCuenta(QWidget* padre = nullptr);
    void retraducir() override;

  public Q_SLOTS:
    void reconstruir();

  protected:
    void alEncontrarEntorno(Entorno& e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void salir();

    Entorno* entorno_ = nullptr;
    BarraSuperior* barra_;
    QWidget* vista_ = nullptr;
    QVBoxLayout* capa_;
};

// Pushes the account screen above `contexto`'s screen; once it is closed,
// `conSesion` hears whether the cloud client is signed in (false when the
// calling screen is no longer shown).
void abrirCuenta(QWidget* contexto, std::function<void(bool)> conSesion);
