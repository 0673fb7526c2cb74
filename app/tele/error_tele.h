// A failure to start the TV library server.
#pragma once

#include "comun/errores.h"

class ErrorTele : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};
