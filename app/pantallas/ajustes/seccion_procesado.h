// The settings screen's processing-program section: whether the program is
// installed (and which version), and the entry to its set-up.
#pragma once

#include <QWidget>

class Componentes;
class QLabel;
class QPushButton;

class SeccionProcesado : public QWidget {
    Q_OBJECT
  public:
    explicit SeccionProcesado(QWidget* padre = nullptr);
    void retraducir();
    void mostrar(const Componentes& componentes);
    // The set-up entry shows only when there is a set-up screen to open.
    void ponerEntrada(bool visible);

  Q_SIGNALS:
    void abrirPreparacion();

  private:
    QLabel* titulo_;
    QLabel* estado_;
    QPushButton* programa_;
};
