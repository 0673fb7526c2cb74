// A screen on the window's navigation stack. Screens keep no texts of their
// own: `retraducir` re-reads them from the current catalogue.
#pragma once

#include <QVariant>
#include <QWidget>
#include <functional>

class Entorno;
class Navegador;

// What lies above the screens and holds the application environment (the
// environment's scope). Declared here so that a screen finds it without the
// shared widgets depending on the environment.
class ProveedorEntorno {
  public:
    virtual Entorno& entornoProvisto() = 0;

  protected:
    ~ProveedorEntorno() = default;
};

class Pantalla : public QWidget {
    Q_OBJECT
  public:
    explicit Pantalla(QWidget* padre = nullptr);

    // The screen `w` belongs to: `w` itself when it is one, else its nearest
    // ancestor that is; null when none is.
    static Pantalla* de(QWidget* w);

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

    // The environment of the nearest provider above this screen, found on
    // the first call that finds one and kept (the environment outlives every
    // screen); null while the screen is not placed under one. Finding it
    // subscribes the screen to nothing by itself: alEncontrarEntorno is where
    // a screen connects what it follows.
    Entorno* entorno();

  Q_SIGNALS:
    // Emitted when the screen becomes the top of the stack or stops being it.
    void activaCambio(bool activa);

  protected:
    // Called once, when entorno() first finds the environment: the place
    // for a screen's connections to it (its announcements, its shut-down).
    virtual void alEncontrarEntorno(Entorno& entorno) { (void)entorno; }

  private:
    friend class Navegador;
    void fijarActiva(bool activa);

    Entorno* entorno_ = nullptr;

    Navegador* navegador_ = nullptr;
    bool activa_ = false;
};
