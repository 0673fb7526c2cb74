// An on/off switch in the scene's style: a rounded track, primary when on,
// with a round thumb. A checkable button, so it toggles by click and by the
// space key and emits `toggled` like any other.
#pragma once

#include <QAbstractButton>

class QVariantAnimation;

class Interruptor : public QAbstractButton {
    Q_OBJECT
  public:
    explicit Interruptor(QWidget* padre = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void checkStateSet() override;
    void nextCheckState() override;

  private:
    QVariantAnimation* animacion_;
    qreal avance_ = 0;  // 0 off .. 1 on, animated between the two
};
