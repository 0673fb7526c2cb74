// Transient notices: a floating bar at the bottom of the window that goes
// away by itself after four seconds. A new notice replaces the shown one.
#pragma once

#include <QFrame>

class QLabel;
class QTimer;

class Aviso : public QFrame {
    Q_OBJECT
  public:
    static constexpr int kDuracionMs = 4000;

    // Shows `texto` (plain text) at the bottom of the window of `sobre`.
    static Aviso* mostrar(QWidget* sobre, const QString& texto, int duracionMs = kDuracionMs);
    // The notice currently shown over the window of `w`, if any.
    static Aviso* actual(QWidget* w);

    QString texto() const;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    Aviso(QWidget* ventana, const QString& texto, int duracionMs);
    void colocar();

    QLabel* etiqueta_;
    QTimer* reloj_;
};
