// A screen on the window's navigation stack. Screens keep no texts of their
// own: `retraducir` re-reads them from the current catalogue.
#pragma once

#include <QVariant>
#include <QWidget>
#include <functional>

class Navegador;

class Pantalla : public QWidget {
    Q_OBJECT
  public:
    explicit Pantalla(QWidget* padre = nullptr);

    // The leave guard: asked when the user goes back. Answer through
    // `decidir` (now or later, after a question); true lets the screen go.
    virtual void pedirSalida(std::function<void(bool)> decidir) { decidir(true); }
    // Re-reads every text after a change of the interface language.
    virtual void retraducir() {}

    // Whether the screen is on top of the stack (not covered, not closed).
    bool activa() const { return activa_; }
    Navegador* navegador() const { return navegador_; }

    // Closes this screen, handing `resultado` to whoever pushed it.
    void cerrar(const QVariant& resultado = {});

  Q_SIGNALS:
    // Emitted when the screen becomes the top of the stack or stops being it.
    void activaCambio(bool activa);

  private:
    friend class Navegador;
    void fijarActiva(bool activa);

    Navegador* navegador_ = nullptr;
    bool activa_ = false;
};
