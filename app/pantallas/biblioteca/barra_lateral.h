// The wide layout's sidebar: the logo row, the navigation entries and the
// day-streak box.
#pragma once

#include <QWidget>
#include <functional>

#include "comun/iconos.h"

class QAbstractButton;
class QProgressBar;

class BarraLateral : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kAncho = 248;

    // One navigation entry; an entry without an action is left out.
    struct Entrada {
        iconos::Forma glifo;
        QString etiqueta;
        std::function<void()> accion;
    };

    // `entradas` go below the current entry (the library); `final`, after a
    // divider (the account or the package import).
    BarraLateral(const QString& nombreApp, int racha, const std::vector<Entrada>& entradas,
                 const Entrada& final, QWidget* padre = nullptr);

    // The entries that respond to a tap, in order.
    const std::vector<QAbstractButton*>& botones() const { return botones_; }
    QProgressBar* barraRacha() const { return barraRacha_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QWidget* item(const Entrada& e, bool activo);

    std::vector<QAbstractButton*> botones_;
    QProgressBar* barraRacha_;
};
