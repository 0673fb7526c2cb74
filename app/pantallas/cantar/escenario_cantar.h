// The stage of the singing screen: a rounded, framed panel that the pitch
// guide fills, with, over it, the lifeline chip (top left), the practice
// band (across the top, over the chip; the guide then draws below it) and
// the live points (top right).
#pragma once

#include <QFrame>

class ChipConmutable;
class GuiaTono;
class TextoDegradado;

class EscenarioCantar : public QFrame {
    Q_OBJECT
  public:
    explicit EscenarioCantar(QWidget* padre = nullptr);

    GuiaTono* guia() const { return guia_; }
    ChipConmutable* salvavidas() const { return salvavidas_; }
    TextoDegradado* puntos() const { return puntos_; }

    // The practice band (owned by the stage from then on), or none.
    void ponerBanda(QWidget* banda);
    QWidget* banda() const { return banda_; }

    // `puntos` is shown only when given.
    void poner(bool salvavidasActivo, std::optional<int> puntos);

  protected:
    void resizeEvent(QResizeEvent*) override;

  private:
    void colocar();

    GuiaTono* guia_;
    ChipConmutable* salvavidas_;
    TextoDegradado* puntos_;
    QWidget* banda_ = nullptr;
};
