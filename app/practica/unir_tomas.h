// One result for a party turn sung in several takes (a pause ends a take).
#pragma once

#include <vector>

#include "nucleo/resultado.h"

// Phrase results of every take in song order; total the sum, capped at
// 10000; pitch, rhythm and long-note fractions summed (each take's is
// measured against the whole song), capped at 1; the last take's registers.
// No take gives an empty result.
Resultado unirTomas(const std::vector<Resultado>& tomas);
