// The labelled slider block of the controls panel: a column 200 pixels wide
// with a caption ("label: value") in a small bold muted style above a slider
// 32 pixels high. The slider is an integer one over `pasos` equal steps of
// [min, max]. Only the user's moves act: a value set by a rebuild (`poner`)
// emits nothing.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

class ControlDeslizador : public QWidget {
    Q_OBJECT
  public:
    ControlDeslizador(double min, double max, int pasos, QWidget* padre = nullptr);

    // Called with the mapped value on every move by the user while dragging.
    std::function<void(double)> alMover;
    // Called once when the user lets go, and alone for a step taken at once
    // (a click on the groove, which puts the handle at the click; a key; the
    // wheel). A drag that such a click begins is let go at its release.
    std::function<void(double)> alSoltar;

    // Shows `valor` and the caption; ignored for the slider while the user
    // holds it (the drag owns it then).
    void poner(double valor, const QString& etiqueta);

    double valor() const;
    QSlider* deslizador() const { return deslizador_; }
    QLabel* rotulo() const { return rotulo_; }

  private:
    double mapa(int paso) const { return min_ + (max_ - min_) * paso / pasos_; }
    int paso(double valor) const;
    void soltar(int paso);

    double min_, max_;
    int pasos_;
    QLabel* rotulo_;
    QSlider* deslizador_;
    int soltado_ = -1;  // the step last let go, until a drag or a rebuild
};
