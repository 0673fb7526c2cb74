// What the engine's benchmarks share: the stems they sing and how they sum
// up a run of timings.
#pragma once

#include <string>
#include <vector>

namespace velisto::banco {

// Stem `p` (0, 1, 2) of the benchmarks' song: a minute of pink noise at
// -12 dB, stereo Opus at 48 kHz, made once (repeatably) in the fixtures.
std::string pista_opus(int p);

// The element at fraction `p` (0 to 1) of `v` sorted; 0 for none.
double percentil(std::vector<double> v, double p);

}  // namespace velisto::banco
