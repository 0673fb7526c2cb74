// The reference melody inside the core: notes and phrases copied from the
// exported records VnNota and VnFrase.
#pragma once

#include <cstdint>
#include <vector>

#include "velisto_nucleo.h"

namespace vn {

struct NotaRef {
    double inicio = 0.0;     // seconds of song time
    double fin = 0.0;        // seconds of song time
    float midi = 0.0f;       // expected pitch before transposition, fractional MIDI
    bool dorada = false;     // golden note: counts double
    float confianza = 0.0f;  // 0..1
};

struct FraseRef {
    double inicio = 0.0;
    double fin = 0.0;
};

// Copies `n` records; a null array or n <= 0 gives an empty list. `dorada`
// non-zero becomes true. Values are copied as they are: the scorer itself
// drops notes and phrases whose times or pitch are not finite.
// Control thread (or the caller's thread for offline scoring); allocates.
std::vector<NotaRef> notas_desde_vn(const VnNota* notas, int32_t n);
std::vector<FraseRef> frases_desde_vn(const VnFrase* frases, int32_t n);

// The difficulty as the core keeps it: 0 stays 0, 2 stays 2, every other
// value becomes 1.
constexpr int32_t normalizar_dificultad(int32_t d) {
    return d == 0 || d == 2 ? d : 1;
}

}  // namespace vn
