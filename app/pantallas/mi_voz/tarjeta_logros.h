// The achievements card: how many of the catalogue are earned, and each
// achievement with a gold trophy when earned or a lock when not.
#pragma once

#include <QFrame>

class Historial;
class QVBoxLayout;

class TarjetaLogros : public QFrame {
    Q_OBJECT
  public:
    explicit TarjetaLogros(QWidget* padre = nullptr);
    void mostrar(const Historial& historial);

  private:
    QVBoxLayout* capa_;
};
