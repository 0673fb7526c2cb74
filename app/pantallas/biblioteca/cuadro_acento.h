// A square of `lado` pixels with rounded corners in the accent gradient and a
// dark icon of `ladoIcono` pixels in its middle: the application's logo in
// the side bar and the note over the empty library.
#pragma once

#include <QWidget>

#include "comun/iconos.h"

class CuadroAcento : public QWidget {
  public:
    CuadroAcento(iconos::Forma forma, int lado, int radio, int ladoIcono, QWidget* padre);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    iconos::Forma forma_;
    int radio_;
    int ladoIcono_;
};
