// One line of outside text (a song title, an artist) drawn as plain text and
// cut with an ellipsis when it does not fit.
#pragma once

#include <QColor>
#include <QWidget>

class TextoCortado : public QWidget {
    Q_OBJECT
  public:
    TextoCortado(const QString& texto, const QFont& fuente, QColor color, QWidget* padre = nullptr);

    QString texto() const { return texto_; }
    // The text as drawn at the current width; a line that cuts in its own
    // way (one part always whole) says how.
    virtual QString visible() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString texto_;
    QColor color_;
};
