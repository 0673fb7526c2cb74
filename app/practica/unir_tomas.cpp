/*
 * Merges the takes of one turn by summing their scores and gathering their phrases.
 */
#include "practica/unir_tomas.h"

#include <algorithm>

Resultado unirTomas(const std::vector<Resultado>& tomas) {
    Resultado r;
    if (tomas.empty()) return r;
    long long total = 0;
    for (const Resultado& t : tomas) {
        // Negative totals count as 0, and the wide sum is capped before narrowing: 6000 and 5000
        // give 10000.
        total += std::max(0, t.total);
        r.afinacion += t.afinacion;
        r.ritmo += t.ritmo;
        r.notasLargas += t.notasLargas;
        r.frases.insert(r.frases.end(), t.frases.begin(), t.frases.end());
    }
    r.total = static_cast<int>(std::min<long long>(total, 10000));
    r.afinacion = std::min(r.afinacion, 1.0);
    r.ritmo = std::min(r.ritmo, 1.0);
    r.notasLargas = std::min(r.notasLargas, 1.0);
    // Takes may overlap in song time; phrases with equal starts keep take order.
    std::stable_sort(
        r.frases.begin(), r.frases.end(),
        [](const ResultadoFrase& a, const ResultadoFrase& b) { return a.inicio < b.inicio; });
    r.registros = tomas.back().registros;
    return r;
}
