// The update notice at the top of the library's content: the pending news
// without the skipped version, the application's entry first. "Not now"
// skips the announced version for good; the main button installs it. Holds
// no state: rebuilt on every change of the environment.
#pragma once

#include <QWidget>

class Entorno;
class QLabel;
class QPushButton;

class BannerActualizacion : public QWidget {
    Q_OBJECT
  public:
    explicit BannerActualizacion(QWidget* padre = nullptr);

    QLabel* texto() const { return texto_; }
    QPushButton* ahoraNo() const { return ahoraNo_; }
    QPushButton* principal() const { return principal_; }

    // Finds the environment and follows its changes (done by itself once
    // the banner is placed; callable earlier).
    void conectar();
    void reconstruir();

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    Entorno* entorno_ = nullptr;
    QLabel* icono_;
    QLabel* texto_;
    QPushButton* ahoraNo_;
    QPushButton* principal_;
};
