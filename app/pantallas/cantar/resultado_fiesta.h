// The party result card on the big screen after a turn: the singer's name,
// the points, the place of the night and the three details, or a call to
// sing next time. It closes itself after a while so the party goes on
// without anyone touching the computer.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "nucleo/resultado.h"

class DialogoEscena;
class QPushButton;
class QTimer;

class ResultadoFiesta : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCierreMs = 10000;

    // `puesto`: 1 for the first of the night, 0 when not scored. `escala`
    // multiplies every text size (the caller passes the window height / 540,
    // kept within 1 and 2.6). `cierreMs`: the self-close delay, counted from
    // the card's first showing.
    ResultadoFiesta(const QString& nombre, const Resultado& resultado, int puesto, bool puntuado,
                    double escala = 1, int cierreMs = kCierreMs, QWidget* padre = nullptr);

    // Opens the card over the window of `sobre`; `alCerrar` runs once, when
    // it closes by the button, by its own timer or otherwise. A tap outside
    // does not close it.
    static DialogoEscena* abrir(QWidget* sobre, const QString& nombre, const Resultado& resultado,
                                int puesto, bool puntuado, std::function<void()> alCerrar,
                                int cierreMs = kCierreMs);
    // The text scale for a window `alto` pixels high.
    static double escalaPara(int alto);

    QString titulo() const { return titulo_; }
    QStringList lineas() const { return lineas_; }
    QPushButton* botonSeguir() const { return seguir_; }
    bool relojActivo() const;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void cerrar();

    QString titulo_;
    QStringList lineas_;
    QPushButton* seguir_;
    QTimer* reloj_;
    bool mostrado_ = false;
};
