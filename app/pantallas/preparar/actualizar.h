// The update flows: the confirmation and installation of an application
// build, and the processing set-up screen for a processing build.
#pragma once

#include <QWidget>
#include <functional>

#include "preparar/actualizaciones.h"

class QLabel;
class QProgressBar;
class QPushButton;

// Asks for confirmation (a dismissible dialog with the notes and the size),
// refuses with a notice while a song is being processed, shows the download
// dialog and, with the installer, runs the install sequence (the process
// then ends with code 0). An installer that cannot start is said for 4 s
// and the application keeps running.
void actualizarApp(QWidget* contexto, const VersionApp& app);

// Pushes the processing set-up screen in its ordinary form; `alCerrar` runs
// once it has closed.
void actualizarProcesado(QWidget* contexto, std::function<void()> alCerrar = {});

// The installer download's dialog content: a bar and a percentage, or the
// failure with "Cancel" and "Retry". Closes its dialog with the installer
// file (a QString), or with nothing when cancelled.
class DialogoDescarga : public QWidget {
    Q_OBJECT
  public:
    DialogoDescarga(Actualizaciones& actualizaciones, VersionApp app, QWidget* padre = nullptr);

    // Starts (or restarts) the download; the bar keeps its last fraction.
    void empezar();

    double progreso() const { return progreso_; }
    const std::optional<QString>& error() const { return error_; }
    QProgressBar* barra() const { return barra_; }
    QPushButton* reintentar() const { return reintentar_; }
    QPushButton* cancelar() const { return cancelar_; }

  private:
    void pintar();

    Actualizaciones& actualizaciones_;
    VersionApp app_;
    double progreso_ = 0;
    std::optional<QString> error_;
    QProgressBar* barra_;
    QLabel* porcentaje_;
    QLabel* textoError_;
    QPushButton* cancelar_;
    QPushButton* reintentar_;
};
