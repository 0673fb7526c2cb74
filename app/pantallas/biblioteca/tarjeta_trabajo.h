// A processing job in the library grid: its title, status line and progress;
// a failed job shows its error in red and can be closed.
#pragma once

#include <QFrame>
#include <functional>

#include "pantallas/biblioteca/trabajos_biblioteca.h"

class QToolButton;

class TarjetaTrabajo : public QFrame {
    Q_OBJECT
  public:
    TarjetaTrabajo(const TrabajoVista& trabajo, std::function<void()> alCerrar,
                   QWidget* padre = nullptr);

    // The second line: the error, or the status and the progress in percent.
    static QString linea(const TrabajoVista& trabajo);
    // Null unless the job failed.
    QToolButton* botonCerrar() const { return botonCerrar_; }

  private:
    QToolButton* botonCerrar_ = nullptr;
};
