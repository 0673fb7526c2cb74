// The time bar: the position as "m:ss", a slider over what is loaded (0 to
// the length, or 0 to 1 while the length is not known) and the length.
// Every move of the user asks for a seek; values set by a rebuild do not.
// Always enabled.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

class BarraTiempo : public QWidget {
    Q_OBJECT
  public:
    explicit BarraTiempo(QWidget* padre = nullptr);

    // Seconds to seek to, on every change the user makes.
    std::function<void(double)> alBuscar;

    void poner(double pos, double duracion);

    QSlider* deslizador() const { return deslizador_; }
    QLabel* textoPos() const { return pos_; }
    QLabel* textoDuracion() const { return duracion_; }
    // The slider's range in seconds.
    double maximo() const { return maximo_; }

  private:
    double segundos(int ms) const { return ms / 1000.0; }

    QLabel* pos_;
    QSlider* deslizador_;
    QLabel* duracion_;
    double maximo_ = 1;
    int enviado_ = -1;  // the position last sought, until a rebuild sets one
};
