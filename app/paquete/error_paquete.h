// Failures of a song folder or song package.
#pragma once

#include "comun/errores.h"

// A song folder or package the library refuses: no manifest, another format
// or version, a path not allowed, damaged or oversized content. `mensaje` is
// already in the user's language and is the error's whole text form.
class ErrorPaquete : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};

// The ZIP reader's failure: the file is not a ZIP archive or is damaged
// (the message is the damaged-package text, the reader's own goes to the
// log), or it cannot be opened at all (the path and the reader's text).
class ErrorZip : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};
