// A text whose glyphs are filled with the accent gradient, spanning the
// text's own box from left to right.
#pragma once

#include <QWidget>

#include "comun/escena.h"

class TextoDegradado : public QWidget {
    Q_OBJECT
  public:
    TextoDegradado(const QString& texto, const Escena::EstiloTexto& estilo,
                   QWidget* padre = nullptr);

    QString texto() const { return texto_; }
    void ponerTexto(const QString& texto);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString texto_;
    QFont fuente_;
};
