/*
 * Changes the key and tempo of a complete interleaved buffer and mixes the result into the
 * caller's output. At neutral settings the samples are added directly, without the library.
 * Otherwise the input passes through the stretcher twice in blocks: once to be studied, once to be
 * processed, with the output drained after each processed block. The stretcher and the work
 * buffers are local to the call, so the object holds only its settings.
 */
#include "exportar/estirador_diferido.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vn {

namespace {

using RubberBand::RubberBandStretcher;

constexpr size_t kTrozo = 8192;

// The finite test comes first because std::clamp would let a NaN through; an infinity also yields
// the default, not the nearer bound.
float limitado(float v, float defecto, float lo, float hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : defecto;
}

}  // namespace

EstiradorDiferido::EstiradorDiferido(int32_t tasa, float semitonos, float tempo)
    : tasa_(tasa),
      semitonos_(limitado(semitonos, 0.0f, -12.0f, 12.0f)),
      tempo_(limitado(tempo, 1.0f, 0.5f, 1.5f)) {}

void EstiradorDiferido::estirar(const float* entrada, int canales, size_t tramas, bool formantes,
                                float* salida, int salida_canales, size_t salida_tramas) const {
    auto anadir = [&](const float* const* planos, size_t m, size_t en) {
        for (size_t j = 0; j < m; ++j) {
            float* d = salida + (en + j) * salida_canales;
            // Output channels beyond the input's repeat its last one, so mono reaches both sides;
            // this needs canales to be at least 1.
            for (int c = 0; c < salida_canales; ++c) d[c] += planos[std::min(c, canales - 1)][j];
        }
    };

    std::vector<std::vector<float>> planos(canales, std::vector<float>(kTrozo));
    std::vector<const float*> lectura(canales);
    std::vector<float*> escritura(canales);
    auto desintercalar = [&](size_t desde, size_t m) {
        for (size_t j = 0; j < m; ++j)
            for (int c = 0; c < canales; ++c) planos[c][j] = entrada[(desde + j) * canales + c];
        for (int c = 0; c < canales; ++c) lectura[c] = planos[c].data();
    };

    if (neutro()) {
        // Bounding pos by the shorter length keeps both unsigned subtractions below from wrapping.
        for (size_t pos = 0; pos < std::min(tramas, salida_tramas); pos += kTrozo) {
            const size_t m = std::min({kTrozo, tramas - pos, salida_tramas - pos});
            desintercalar(pos, m);
            anadir(lectura.data(), m, pos);
        }
        return;
    }

    // The finer engine with its short window: near the standard window's
    // quality on accompaniment at about three times its speed, which keeps a
    // whole song's export within seconds.
    RubberBandStretcher::Options opciones =
        RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionEngineFiner |
        RubberBandStretcher::OptionWindowShort | RubberBandStretcher::OptionThreadingNever |
        RubberBandStretcher::OptionChannelsTogether;
    if (formantes) opciones |= RubberBandStretcher::OptionFormantPreserved;
    // The time ratio is output over input, hence the inverse of tempo: 1.25 gives 0.8. Twelve
    // semitones give a pitch scale of 2.
    RubberBandStretcher rb(static_cast<size_t>(tasa_), static_cast<size_t>(canales), opciones,
                           1.0 / tempo_, std::pow(2.0, double(semitonos_) / 12.0));
    rb.setExpectedInputDuration(tramas);
    rb.setMaxProcessSize(kTrozo);

    // Offline mode needs the study pass finished before the first process call; the last block
    // carries the final flag.
    for (size_t pos = 0; pos < tramas; pos += kTrozo) {
        const size_t m = std::min(kTrozo, tramas - pos);
        desintercalar(pos, m);
        rb.study(lectura.data(), m, pos + m >= tramas);
    }

    std::vector<std::vector<float>> salidas(canales, std::vector<float>(kTrozo));
    size_t hechas = 0;
    auto recoger = [&] {
        // available() gives 0 when more input is needed and -1 once all output has been read; both
        // end the loop.
        for (int disponibles = rb.available(); disponibles > 0 && hechas < salida_tramas;
             disponibles = rb.available()) {
            for (int c = 0; c < canales; ++c) escritura[c] = salidas[c].data();
            const size_t m =
                rb.retrieve(escritura.data(), std::min<size_t>(size_t(disponibles), kTrozo));
            if (m == 0) break;
            anadir(escritura.data(), std::min(m, salida_tramas - hechas), hechas);
            // Counts the frames retrieved, including those cut off above, so hechas may pass
            // salida_tramas; that ends both loops.
            hechas += m;
        }
    };
    for (size_t pos = 0; pos < tramas && hechas < salida_tramas; pos += kTrozo) {
        const size_t m = std::min(kTrozo, tramas - pos);
        desintercalar(pos, m);
        rb.process(lectura.data(), m, pos + m >= tramas);
        recoger();
    }
    recoger();
}

}  // namespace vn
