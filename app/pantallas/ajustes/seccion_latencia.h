// The settings screen's latency section: the calibrate button, the status
// line and the progress bar of a run.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class SeccionLatencia : public QWidget {
    Q_OBJECT
  public:
    explicit SeccionLatencia(QWidget* padre = nullptr);
    void retraducir();
    // While a run goes on the button is off and the bar shows.
    void mostrar(bool calibrando, const QString& estado);

  Q_SIGNALS:
    void calibrar();

  private:
    QLabel* titulo_;
    QLabel* nota_;
    QPushButton* calibrar_;
    QLabel* estado_;
    QProgressBar* progreso_;
};
