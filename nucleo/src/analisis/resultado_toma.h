// The result of a scored take and its copy into the exported records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "velisto_nucleo.h"

namespace vn {

struct ResultadoFraseToma {
    double inicio = 0.0;
    double fin = 0.0;
    double afinacion = 0.0;     // 0..1
    double ritmo = 0.0;         // 0..1
    double notas_largas = 0.0;  // 0..1
    double valor = 0.0;         // 0.6 pitch + 0.25 rhythm + 0.15 long notes
    int32_t estrellas = 0;      // 0..5
    int32_t puntos = 0;
};

struct RegistroToma {
    float midi_min = 0.0f;  // bounds of the third, transposed MIDI
    float midi_max = 0.0f;
    double cents = 0.0;    // mean signed error of the counted frames
    double afinado = 0.0;  // fraction of in-tune frames
    int32_t cuenta = 0;    // counted frames
};

struct ResultadoToma {
    int32_t total = 0;  // 0..10000
    double afinacion = 0.0;
    double ritmo = 0.0;
    double notas_largas = 0.0;
    std::vector<ResultadoFraseToma> frases;   // one per phrase that has notes
    std::array<RegistroToma, 3> registros{};  // low, middle, high third
};

// Writes `r` as vn_resultado_toma and vn_puntuar_wav hand it out: the record
// when `resultado` is not null, the first min(capacidad, phrase count) phrase
// records when `frases` is not null and that minimum is positive. Returns
// the phrase count, which may exceed the capacity. Any thread; no allocation.
int32_t copiar_resultado(const ResultadoToma& r, VnResultado* resultado, VnFraseRes* frases,
                         int32_t capacidad);

}  // namespace vn
