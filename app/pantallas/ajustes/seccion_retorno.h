// The settings screen's monitoring section: the level of the singer's own
// voice in the headphones, 20 steps over 0..1.
#pragma once

#include <QWidget>

class QLabel;
class QSlider;

class SeccionRetorno : public QWidget {
    Q_OBJECT
  public:
    explicit SeccionRetorno(QWidget* padre = nullptr);
    void retraducir();
    // A drag in progress owns the slider: the level is shown beside it, the
    // slider is not moved under the pointer.
    void mostrar(double nivel, bool habilitado);
    // The level beside the slider.
    void mostrarNivel(double nivel);
    bool arrastrando() const;

  Q_SIGNALS:
    // The user moved the slider to step `paso` (by dragging, a key or a click).
    void movido(int paso);
    // The user let a drag go.
    void soltado();

  private:
    QLabel* titulo_;
    QLabel* nota_;
    QSlider* nivel_;
    QLabel* valor_;
    bool mostrando_ = false;
};
