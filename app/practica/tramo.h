// Passages of a take's result: the phrases of the stretch actually sung, and
// the passage of a given length that earned the most points.
#pragma once

#include <vector>

#include "nucleo/resultado.h"
#include "nucleo/resultadofrase.h"

// Song seconds.
struct Tramo {
    double inicio = 0;
    double fin = 0;
};

// The same totals, fractions and registers with only the phrase results
// starting at or after `inicio` - 1 s and ending at or before `fin` + 0.5 s,
// in their order. The total is not recomputed.
Resultado soloCantadas(const Resultado& resultado, double inicio, double fin);

// The passage of at most `largo` seconds within `desde`..`hasta` whose
// phrases earned the most points; the earliest of equal windows wins.
Tramo mejorTramo(const std::vector<ResultadoFrase>& frases, double desde, double hasta,
                 double largo);
