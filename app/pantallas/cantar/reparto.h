// The duet split: lyrics lines alternate between two singers (even line
// indexes the first, odd the second), phrases follow the singer of their
// line, and a take's phrase results become one mean score per singer.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "nucleo/resultado.h"
#include "paquete/melodia.h"

struct Reparto {
    std::array<QString, 2> nombres;  // index 0 is the first singer
    std::vector<FraseRef> frases;    // the melody's phrases
    // For each phrase, the index of its lyrics line, or none.
    std::vector<std::optional<std::int64_t>> lineas;

    // 0 for even line indexes, 1 for odd ones.
    static int cantanteDeLinea(std::int64_t linea) { return linea % 2 == 0 ? 0 : 1; }
    // The singer of the phrase's line; a phrase without one goes by the
    // parity of its own index.
    int cantanteDeFrase(std::size_t frase) const;

    // Each singer's mean phrase score in percent (0..100, rounded), first
    // singer first. A phrase result counts for the singer of the first
    // phrase starting within 0.01 s of it, and for nobody without one; a
    // singer with no counted result gets 0.
    std::vector<std::pair<QString, int>> porcentajes(const Resultado& resultado) const;
};
