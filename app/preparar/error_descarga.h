// A failure of a download, an installation or a manifest check, carrying one
// message in the user's language; its text form is that message.
#pragma once

#include "comun/errores.h"

class ErrorDescarga : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};
