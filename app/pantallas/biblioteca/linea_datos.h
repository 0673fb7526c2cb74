// The line under a song's title on its card and on the featured card: the
// artist and the length joined by a separator, on one line. A long artist is
// cut with an ellipsis; the length always shows whole.
#pragma once

#include <optional>

#include "comun/texto_cortado.h"

class LineaDatos : public TextoCortado {
    Q_OBJECT
  public:
    // `duracion` in seconds, shown as "m:ss"; without an artist the line is
    // the length alone, with no separator. texto() is the whole line
    // (ModeloBiblioteca::lineaDatos).
    LineaDatos(const std::optional<QString>& artista, double duracion, const QString& separador,
               const QFont& fuente, QColor color, QWidget* padre = nullptr);

    QString visible() const override;

  private:
    std::optional<QString> artista_;  // line breaks shown as blanks
    QString separador_;
    QString largo_;  // never cut
};
