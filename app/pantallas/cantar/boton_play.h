// The circular play button: 58 pixels across, filled with the scene's
// accent gradient with a soft glow of its first colour below, and a dark
// pause symbol while playing, a play symbol otherwise. Always enabled.
#pragma once

#include <QAbstractButton>

class BotonPlay : public QAbstractButton {
    Q_OBJECT
  public:
    explicit BotonPlay(QWidget* padre = nullptr);

    bool sonando() const { return sonando_; }
    void ponerSonando(bool sonando);
    QSize sizeHint() const override { return {74, 74}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    bool sonando_ = false;
};
