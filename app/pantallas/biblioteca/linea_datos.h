// The line under a song's title on its card and on the featured card: the
// artist and the length joined by a separator, on one line. A long artist is
// cut with an ellipsis; the length always shows whole.
#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class LineaDatos : public QWidget {
    Q_OBJECT
  public:
    // `duracion` in seconds, shown as "m:ss"; without an artist the line is
    // the length alone, with no separator.
    LineaDatos(const std::optional<QString>& artista, double duracion, const QString& separador,
               const QFont& fuente, QColor color, QWidget* padre = nullptr);

    // The whole line (ModeloBiblioteca::lineaDatos), and the line as drawn at
    // the current width.
    QString texto() const;
    QString visible() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::optional<QString> artista_;  // line breaks shown as blanks
    double duracion_;
    QString separador_;
    QString largo_;  // never cut
    QColor color_;
};
