// A generated square cover for a song, coloured from its title, with an
// optional overlay (a medal badge on the library's cards) and a white sheen.
#pragma once

#include <QWidget>

class Portada : public QWidget {
    Q_OBJECT
  public:
    Portada(const QString& titulo, qreal lado, QWidget* superpuesto = nullptr,
            QWidget* padre = nullptr);

    qreal lado() const { return lado_; }
    qreal radio() const { return 0.22 * lado_; }
    QString titulo() const { return titulo_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    QString titulo_;
    qreal lado_;
    QWidget* superpuesto_;
    QWidget* brillo_;
};
