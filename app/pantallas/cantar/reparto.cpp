/*
 * Assigns phrases to the two singers and averages a take's scores for each, matching results to
 * phrases by start time.
 */
#include "pantallas/cantar/reparto.h"

#include <cmath>

int Reparto::cantanteDeFrase(std::size_t frase) const {
    // A missing or negative line falls through to the phrase's own index: phrase 3 goes to singer
    // 1.
    if (frase < lineas.size() && lineas[frase] && *lineas[frase] >= 0)
        return cantanteDeLinea(*lineas[frase]);
    return cantanteDeLinea(static_cast<std::int64_t>(frase));
}

std::vector<std::pair<QString, int>> Reparto::porcentajes(const Resultado& resultado) const {
    double suma[2] = {0, 0};
    int cuenta[2] = {0, 0};
    for (const ResultadoFrase& r : resultado.frases) {
        for (std::size_t i = 0; i < frases.size(); ++i) {
            if (std::abs(frases[i].inicio - r.inicio) < 0.01) {
                const int c = cantanteDeFrase(i);
                suma[c] += r.valor;
                ++cuenta[c];
                break;
            }
        }
    }
    std::vector<std::pair<QString, int>> r;
    // Scores 0.8 and 0.6 give 70.
    for (int c = 0; c < 2; ++c)
        r.emplace_back(nombres[c],
                       cuenta[c] == 0 ? 0 : int(std::lround(suma[c] / cuenta[c] * 100)));
    return r;
}
