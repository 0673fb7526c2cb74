/*
 * Supplies the pink-noise stems the engine benchmarks share and picks a percentile from their
 * timings; the two functions share no state.
 */
#include "comun/banco_motor.h"

#include <algorithm>

#include "soporte/fixtures.h"

namespace velisto::banco {

std::string pista_opus(int p) {
    return prueba::fixture("banco_motor_pista" + std::to_string(p) + ".opus",
                           "sox -R -n -r 48000 -c 2 -b 16 -t wav - synth 60 pinknoise gain -12 | "
                           "opusenc --quiet --serial 1 - {}");
}

double percentil(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Four values at 0.5 give index 2; at 1 the product is 4, held to the last index, 3.
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

}  // namespace velisto::banco
