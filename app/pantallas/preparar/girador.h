// A small spinning progress circle: an arc in the primary colour turning
// while the widget is shown. No text, no value.
#pragma once

#include <QTimer>
#include <QWidget>

class Girador : public QWidget {
    Q_OBJECT
  public:
    // `lado`: the square's side in logical pixels.
    explicit Girador(int lado, QWidget* padre = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

  private:
    QTimer reloj_;
    int angulo_ = 0;  // degrees
};
