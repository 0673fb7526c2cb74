// A failure of the native audio core as the application sees it.
#pragma once

#include "comun/errores.h"

// Carries the core's own (untranslated, Spanish) last-error text, or the
// localised "could not open audio" text when no engine could be made. Its text
// form is the message alone, so screens insert it into their texts unchanged.
class ErrorNucleo : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};
