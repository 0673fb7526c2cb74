/*
 * Turns the exported note and phrase arrays into the core's own lists, element by element and in
 * the same order.
 */
#include "analisis/referencia.h"

namespace vn {

std::vector<NotaRef> notas_desde_vn(const VnNota* notas, int32_t n) {
    std::vector<NotaRef> r;
    // Tested before the reserve, where a negative n cast to size_t would become an enormous count.
    if (notas == nullptr || n <= 0) return r;
    r.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const VnNota& v = notas[i];
        r.push_back(NotaRef{v.inicio, v.fin, v.midi, v.dorada != 0, v.confianza});
    }
    return r;
}

std::vector<FraseRef> frases_desde_vn(const VnFrase* frases, int32_t n) {
    std::vector<FraseRef> r;
    if (frases == nullptr || n <= 0) return r;
    r.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) r.push_back(FraseRef{frases[i].inicio, frases[i].fin});
    return r;
}

}  // namespace vn
