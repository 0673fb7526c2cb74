// The settings screen's difficulty section: easy, normal and, where the
// edition offers it, expert.
#pragma once

#include <QWidget>

class QButtonGroup;
class QLabel;
class QRadioButton;

class SeccionDificultad : public QWidget {
    Q_OBJECT
  public:
    explicit SeccionDificultad(QWidget* padre = nullptr);
    void retraducir();
    // The difficulty shown; a value out of range selects nothing.
    void mostrar(int dificultad);

  Q_SIGNALS:
    void elegida(int dificultad);

  private:
    QLabel* titulo_;
    QButtonGroup* grupo_;
    QRadioButton* radios_[3] = {};
    QLabel* notas_[3] = {};  // none for normal
};
