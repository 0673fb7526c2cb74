/*
 * Keeps the usable notes sorted by start so that a lookup is a binary search, and reduces pitches
 * to octave-independent errors and classes.
 */
#include "dsp/efectos/notas_cantadas.h"

#include <algorithm>
#include <cmath>

namespace vn {

NotasCantadas::NotasCantadas(const std::vector<NotaRef>& notas) {
    notas_.reserve(notas.size());
    for (const NotaRef& n : notas) {
        if (std::isfinite(n.inicio) && std::isfinite(n.fin) && std::isfinite(n.midi))
            notas_.push_back(n);
    }
    std::stable_sort(notas_.begin(), notas_.end(),
                     [](const NotaRef& a, const NotaRef& b) { return a.inicio < b.inicio; });
}

const NotaRef* NotasCantadas::en(double s) const {
    auto it = std::upper_bound(notas_.begin(), notas_.end(), s,
                               [](double t, const NotaRef& n) { return t < n.inicio; });
    if (it == notas_.begin()) return nullptr;
    --it;
    // Only the latest-starting note is tested; an earlier, longer one is not resumed after it
    // ends.
    return s < it->fin ? &*it : nullptr;
}

float plegar_octava(float e) {
    // 11 becomes -1; both 6 and -6 give -6.
    return e - 12.0f * std::floor(e / 12.0f + 0.5f);
}

int clase_tono(float midi) {
    const long m = std::lround(std::clamp(midi, -1.0e6f, 1.0e6f));
    // The remainder of a negative number is negative: -1 stays -1, and adding 12 makes it 11.
    return static_cast<int>(((m % 12) + 12) % 12);
}

}  // namespace vn
