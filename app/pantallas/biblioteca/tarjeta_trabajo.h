// A processing job in the library grid: its title, status line and progress;
// a failed job shows its error in red and can be closed. The error, cut to
// one line on the card, reads whole in the card's tooltip and in a dialog
// that a tap on the card opens (it may hold the processing program's output).
#pragma once

#include <QFrame>
#include <functional>
#include <optional>

#include "pantallas/biblioteca/trabajos_biblioteca.h"

class DialogoEscena;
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
    // The dialog with the whole error of a failed job, over the window of
    // `sobre`: the job's title, the text (selectable, scrolling) and a close
    // button.
    static DialogoEscena* verError(QWidget* sobre, const QString& titulo, const QString& error);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    QString titulo_;
    std::optional<QString> error_;
    QToolButton* botonCerrar_ = nullptr;
};
