// The progress card: attempts, songs, best streak, practice passes and medal
// counts, and the chart of the latest counted scores.
#pragma once

#include <QFrame>

#include "pantallas/mi_voz/progreso_voz.h"

class QVBoxLayout;
class GraficaPuntos;

class TarjetaProgreso : public QFrame {
    Q_OBJECT
  public:
    explicit TarjetaProgreso(QWidget* padre = nullptr);
    void mostrar(const ProgresoVoz& progreso);
    // Null when the chart is not shown (fewer than two counted attempts).
    GraficaPuntos* grafica() const { return grafica_; }

  private:
    QVBoxLayout* capa_;
    GraficaPuntos* grafica_ = nullptr;
};
