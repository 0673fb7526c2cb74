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
    // A widget that notices over its window keep clear of while it shows (a
    // floating button), for as long as it lives; the screen that owns it
    // declares it. A notice that would cover it goes above it.
    static void evitar(QWidget* w);

    QString texto() const;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    Aviso(QWidget* ventana, const QString& texto, int duracionMs);
    void colocar();
    // `caja` moved up clear of the widgets to avoid.
    QRect apartar(QRect caja) const;

    QLabel* etiqueta_;
    QTimer* reloj_;
};
