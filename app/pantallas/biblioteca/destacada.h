// The featured card: the song of the most recent attempt, with a sing button
// and, when there is one, its best score and medal.
#pragma once

#include <QFrame>
#include <functional>

#include "pantallas/biblioteca/modelo_biblioteca.h"

class BotonEscena;
class TextoDegradado;

// An empty `alCantar` hides the sing button.
class Destacada : public QFrame {
    Q_OBJECT
  public:
    Destacada(const FichaCancion& ficha, bool amplio, std::function<void()> alCantar,
              QWidget* padre = nullptr);

    BotonEscena* botonCantar() const { return cantar_; }
    // Null without a best score.
    TextoDegradado* puntos() const { return puntos_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    BotonEscena* cantar_;
    TextoDegradado* puntos_ = nullptr;
};
