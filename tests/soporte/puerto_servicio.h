// The processing service's port in tests.
#pragma once

#include <unistd.h>

namespace velisto::prueba {

// The service probes a port, closes the probe and hands the number to its
// child; with port 0 the number is one the system picks, which a suite
// running in parallel can take in between (the child then exits at once).
// Each test process prefers a port of its own, below the system's range for
// ephemeral ports; a busy one still falls back to port 0.
inline int puertoServicioPrueba() {
    return 20000 + static_cast<int>(getpid() % 10000);
}

}  // namespace velisto::prueba
