// A failure of the local processing service: a start that did not succeed,
// a request the service refused (its own text) or an answer that cannot be
// used. The message is what the job card shows after "Error: ".
#pragma once

#include "comun/errores.h"

class ErrorProcesado : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};
