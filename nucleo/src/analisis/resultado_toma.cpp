/*
 * Flattens a scored take into records the caller owns, in two independent halves: the summary and
 * the phrase list. Either pointer may be null, and the phrase count comes back in every case.
 */
#include "analisis/resultado_toma.h"

#include <algorithm>
#include <cstring>

namespace vn {

int32_t copiar_resultado(const ResultadoToma& r, VnResultado* resultado, VnFraseRes* frases,
                         int32_t capacidad) {
    const int32_t cuenta = static_cast<int32_t>(r.frases.size());
    if (resultado != nullptr) {
        // Zeroes the whole record first, so bytes that no assignment below reaches don't keep the
        // caller's old contents.
        std::memset(resultado, 0, sizeof *resultado);
        resultado->total = r.total;
        resultado->afinacion = r.afinacion;
        resultado->ritmo = r.ritmo;
        resultado->notas_largas = r.notas_largas;
        resultado->frases = cuenta;
        for (int i = 0; i < 3; ++i) {
            VnRegistro& g = resultado->registros[i];
            g.midi_min = r.registros[i].midi_min;
            g.midi_max = r.registros[i].midi_max;
            g.cents = r.registros[i].cents;
            g.afinado = r.registros[i].afinado;
            g.cuenta = r.registros[i].cuenta;
        }
    }
    // With capacity 2 and 5 phrases this copies 2 and still returns 5; a negative capacity copies
    // none.
    const int32_t copiar = std::min(capacidad, cuenta);
    if (frases != nullptr && copiar > 0) {
        for (int32_t i = 0; i < copiar; ++i) {
            const ResultadoFraseToma& f = r.frases[static_cast<size_t>(i)];
            VnFraseRes& v = frases[i];
            v.inicio = f.inicio;
            v.fin = f.fin;
            v.afinacion = f.afinacion;
            v.ritmo = f.ritmo;
            v.notas_largas = f.notas_largas;
            v.valor = f.valor;
            v.estrellas = f.estrellas;
            v.puntos = f.puntos;
        }
    }
    return cuenta;
}

}  // namespace vn
