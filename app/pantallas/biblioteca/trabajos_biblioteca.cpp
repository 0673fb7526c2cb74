// The interface has no code of its own; this file gives the build its
// meta-object code.
#include "pantallas/biblioteca/trabajos_biblioteca.h"
