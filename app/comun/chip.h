// A small fully rounded pill: the colour at 14 % as fill and 40 % as outline,
// a 14-pixel icon and a 12.5-point semi-bold label in the colour itself.
#pragma once

#include <QColor>
#include <QWidget>

#include "comun/iconos.h"

class Chip : public QWidget {
    Q_OBJECT
  public:
    Chip(iconos::Forma glifo, const QString& etiqueta, QColor color, QWidget* padre = nullptr);

    QString etiqueta() const { return etiqueta_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QFont fuente() const;

    QIcon icono_;
    QString etiqueta_;
    QColor color_;
};
