/*
 * Selects phrases by time, either to keep those sung or to find the best-scoring window.
 */
#include "practica/tramo.h"

#include <algorithm>

Resultado soloCantadas(const Resultado& resultado, double inicio, double fin) {
    Resultado r = resultado;
    r.frases.clear();
    for (const ResultadoFrase& f : resultado.frases)
        if (f.inicio >= inicio - 1.0 && f.fin <= fin + 0.5) r.frases.push_back(f);
    return r;
}

Tramo mejorTramo(const std::vector<ResultadoFrase>& frases, double desde, double hasta,
                 double largo) {
    std::vector<const ResultadoFrase*> candidatas;
    for (const ResultadoFrase& f : frases)
        if (f.inicio >= desde && f.fin <= hasta) candidatas.push_back(&f);
    // Without a whole phrase inside the limits, the passage simply starts at `desde`.
    if (candidatas.empty()) return Tramo{desde, std::min(hasta, desde + largo)};

    double mejorInicio = candidatas.front()->inicio;
    long long mejorPuntos = 0;
    for (const ResultadoFrase* c : candidatas) {
        // Each window opens half a second before a phrase, and only phrases wholly inside it
        // score.
        const double inicio = c->inicio - 0.5;
        long long puntos = 0;
        for (const ResultadoFrase* o : candidatas)
            if (o->inicio >= inicio && o->fin <= inicio + largo) puntos += o->puntos;
        // The strict comparison keeps the first of equal windows. If no window scores, the first
        // candidate's own start stands.
        if (puntos > mejorPuntos) {
            mejorPuntos = puntos;
            mejorInicio = inicio;
        }
    }
    const double inicio = std::max(desde, mejorInicio);
    return Tramo{inicio, std::min(hasta, inicio + largo)};
}
