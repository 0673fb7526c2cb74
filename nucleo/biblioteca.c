/* The shared library's own translation unit: everything it exports comes
 * whole from the core's static archive. Including the interface here also
 * proves that it compiles as plain C with the same pinned layouts. */
#include "velisto_nucleo.h"
