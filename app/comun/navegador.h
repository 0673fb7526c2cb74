// The one navigation stack of the window: screens are pushed on top of the
// first screen and return to it. Pushing hands back the screen's result
// through a callback when it closes; there is no nested event loop.
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <functional>
#include <vector>

class Pantalla;

class Navegador : public QStackedWidget {
    Q_OBJECT
  public:
    explicit Navegador(QWidget* padre = nullptr);

    using AlCerrar = std::function<void(const QVariant& resultado)>;

    // Puts `pantalla` on top (taking ownership); `alCerrar` runs once it has
    // closed, after it left the stack.
    void empujar(Pantalla* pantalla, AlCerrar alCerrar = {});
    // Replaces the whole stack by one first screen.
    void raiz(Pantalla* pantalla);
    // The user's "back": asks the top screen's leave guard, then closes it.
    // The first screen is never closed this way.
    void volver();
    // Closes `pantalla` and every screen above it; the callbacks run top down.
    void cerrar(Pantalla* pantalla, const QVariant& resultado = {});

    Pantalla* cima() const;
    int profundidad() const { return static_cast<int>(pila_.size()); }
    Pantalla* en(int i) const;

    // Every screen on the stack re-reads its texts (language change).
    void retraducirTodo();

  Q_SIGNALS:
    void pilaCambio();

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    struct Entrada {
        QPointer<Pantalla> pantalla;
        AlCerrar alCerrar;
    };
    void activarCima();

    std::vector<Entrada> pila_;
};
