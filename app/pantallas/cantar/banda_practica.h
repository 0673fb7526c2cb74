// The practice band over the stage while a phrase is practised: a card with
// a repeat symbol, "Practising: <phrase>" and the pass line, and buttons to
// the previous and the next phrase.
#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;

class BandaPractica : public QFrame {
    Q_OBJECT
  public:
    explicit BandaPractica(QWidget* padre = nullptr);

    // Called with the index of the phrase to practise.
    std::function<void(int)> alIrA;

    // `frase` of `total` phrases, its text and the pass line.
    void poner(int frase, int total, const QString& textoFrase, const QString& linea);

    QToolButton* anterior() const { return anterior_; }
    QToolButton* siguiente() const { return siguiente_; }
    QLabel* titulo() const { return titulo_; }

  private:
    int frase_ = 0;
    QLabel* titulo_;
    QLabel* linea_;
    QToolButton* anterior_;
    QToolButton* siguiente_;
};
