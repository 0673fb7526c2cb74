/*
 * Carries a whole take through the effects in mono, each stage working on what the previous one
 * left, and widens to stereo only for the room. Both harmonies are derived from the corrected
 * voice before either is mixed into it. The silent tail is added after them and before levelling,
 * so echo and reverberation have frames to ring into.
 */
#include "dsp/efectos/cadena_voz.h"

#include <algorithm>
#include <array>

#include "dsp/efectos/armonia.h"
#include "dsp/efectos/correccion_tono.h"
#include "dsp/efectos/eco.h"
#include "dsp/efectos/en_paralelo.h"
#include "dsp/efectos/nivelador.h"
#include "dsp/efectos/reverberador.h"

namespace vn {

namespace {

// Harmony level reached at armonia 1 and above.
constexpr float kArmoniaMax = 0.6f;
constexpr size_t kBloqueSalida = 1024;

}  // namespace

std::vector<float> cadena_voz(const TomaVoz& toma, const ParamsEfectos& efectos,
                              const std::vector<NotaRef>& notas, double cola) {
    std::vector<float> voz = corregir_tono(toma, efectos.correccion, efectos.suavizado_ms, notas);

    if (efectos.armonia > 0.0f) {
        // Linear up to 1: armonia 0.5 gives a level of 0.3.
        const float nivel = efectos.armonia > 1.0f ? kArmoniaMax : efectos.armonia * kArmoniaMax;
        std::vector<float> arriba, abajo;
        // Both tasks read voz and each fills its own vector, so voz must stay unchanged until the
        // mix below.
        en_paralelo(
            [&] {
                // Bit 0 of voces asks for the upper voice and bit 1 for the lower; an unset bit
                // leaves its vector empty and the mix skips it.
                if (efectos.voces & 1) arriba = voz_armonia(toma, voz, +1, notas);
            },
            [&] {
                if (efectos.voces & 2) abajo = voz_armonia(toma, voz, -1, notas);
            });
        // sum = 0 + level·up + level·down, then voice += sum, in that order.
        for (size_t i = 0; i < voz.size(); ++i) {
            float suma = 0.0f;
            if (!arriba.empty()) suma += nivel * arriba[i];
            if (!abajo.empty()) suma += nivel * abajo[i];
            voz[i] += suma;
        }
    }

    // A negative cola counts as 0, since converting a negative double to size_t is undefined.
    const auto cola_muestras = static_cast<size_t>(std::max(0.0, toma.tasa * cola));
    voz.resize(voz.size() + cola_muestras, 0.0f);
    nivelar(voz, toma.tasa, efectos.umbral_db, efectos.proporcion, efectos.nivelador);
    eco(voz, toma.tasa, efectos.eco_ms, efectos.eco_realimentacion, efectos.eco_mezcla);

    // Dry voice in both channels plus the room, written block by block into
    // the interleaved result so that no full-length left and right copies
    // are held beside it.
    const size_t n = voz.size();
    std::vector<float> salida(2 * n);
    const bool con_sala = efectos.reverb_mezcla > 0.0f;
    // One instance serves all blocks, so the room's tail can carry across block edges.
    Reverberador sala(toma.tasa, efectos.sala, efectos.amortiguacion, efectos.reverb_mezcla);
    std::array<float, kBloqueSalida> izq{}, der{};
    for (size_t pos = 0; pos < n; pos += kBloqueSalida) {
        // The last block may be short: 2500 frames go as 1024, 1024 and 452.
        const size_t m = std::min(kBloqueSalida, n - pos);
        std::copy_n(voz.begin() + pos, m, izq.begin());
        std::copy_n(voz.begin() + pos, m, der.begin());
        if (con_sala) sala.procesar(voz.data() + pos, izq.data(), der.data(), m);
        for (size_t j = 0; j < m; ++j) {
            salida[2 * (pos + j)] = izq[j];
            salida[2 * (pos + j) + 1] = der[j];
        }
    }
    return salida;
}

}  // namespace vn
