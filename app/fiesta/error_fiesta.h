// A refused party action or a failure to open the party, in the user's
// language.
#pragma once

#include "comun/errores.h"

class ErrorFiesta : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};
