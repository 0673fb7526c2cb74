#include "exportar/exportar_toma.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "archivos/archivo_audio.h"
#include "archivos/wav.h"
#include "dsp/efectos/cadena_voz.h"
#include "dsp/efectos/en_paralelo.h"
#include "exportar/estirador_diferido.h"

namespace vn {

namespace {

// Input frames rendered beyond tempo × output length, so the stretcher never
// runs dry before the last output frame.
constexpr int64_t kMargenEntrada = 16384;
constexpr float kPicoMax = 0.98f;
// A take starting further than this from the song (about 6 years at 48 kHz)
// is nonsense; the bound keeps llround defined.
constexpr double kDesdeMax = 1e13;

// Stem and voice gains: as the engine's mixer takes them, 0..2; a
// non-finite gain silences its source.
float ganancia_segura(float g) {
    return std::isfinite(g) ? std::clamp(g, 0.0f, 2.0f) : 0.0f;
}

// Renders the stems into `mezcla` (interleaved stereo, `tramas` frames).
bool mezclar_pistas(const TomaVoz& toma, const ParamsExportar& params, float* mezcla,
                    size_t tramas, std::string& error) {
    const EstiradorDiferido etapa(toma.tasa, toma.transposicion, static_cast<float>(toma.tempo));
    const auto entrada =
        static_cast<int64_t>(static_cast<double>(tramas) * etapa.tempo()) + kMargenEntrada;
    const int64_t desde =
        std::llround(std::clamp(toma.tasa * toma.inicio, -kDesdeMax, kDesdeMax));

    std::vector<float> acompanamiento, voz_pista, decodificada;
    for (int i = 0; i < 3; ++i) {
        const float g = ganancia_segura(params.ganancias[i]);
        if (params.rutas[i].empty() || g == 0.0f) continue;
        if (!decodificar_archivo(params.rutas[i], toma.tasa, desde, entrada, decodificada, error))
            return false;
        std::vector<float>& destino = (i == 1 && params.voz_aparte) ? voz_pista : acompanamiento;
        if (destino.empty()) destino.assign(static_cast<size_t>(entrada) * 2, 0.0f);
        for (size_t j = 0; j < destino.size(); ++j) destino[j] += g * decodificada[j];
    }
    decodificada = {};

    if (etapa.neutro()) {
        // Untouched: the lead vocal joins the accompaniment in stereo.
        for (const std::vector<float>* fuente : {&acompanamiento, &voz_pista}) {
            for (size_t j = 0; j < std::min(fuente->size(), 2 * tramas); ++j) mezcla[j] += (*fuente)[j];
        }
        return true;
    }

    // The lead vocal runs mono (left and right averaged) with its formants
    // kept, beside the accompaniment, and is added at unity to both sides.
    std::vector<float> voz_mono;
    if (!voz_pista.empty()) {
        voz_mono.resize(static_cast<size_t>(entrada));
        for (size_t j = 0; j < voz_mono.size(); ++j)
            voz_mono[j] = (voz_pista[2 * j] + voz_pista[2 * j + 1]) * 0.5f;
        voz_pista = {};
    }
    std::vector<float> voz_estirada;
    en_paralelo(
        [&] {
            if (!acompanamiento.empty())
                etapa.estirar(acompanamiento.data(), 2, static_cast<size_t>(entrada), false, mezcla,
                              2, tramas);
            acompanamiento = {};
        },
        [&] {
            if (voz_mono.empty()) return;
            voz_estirada.assign(tramas, 0.0f);
            etapa.estirar(voz_mono.data(), 1, voz_mono.size(), true, voz_estirada.data(), 1,
                          tramas);
            voz_mono = {};
        });
    for (size_t j = 0; j < voz_estirada.size(); ++j) {
        mezcla[2 * j] += voz_estirada[j];
        mezcla[2 * j + 1] += voz_estirada[j];
    }
    return true;
}

}  // namespace

bool exportar_toma(const TomaVoz& toma, const ParamsEfectos& efectos,
                   const std::vector<NotaRef>& notas, const ParamsExportar& params,
                   const std::string& salida, std::string& error) {
    if (toma.muestras.empty()) {
        error = "la toma está vacía";
        return false;
    }
    if (toma.tasa < kTasaMin || toma.tasa > kTasaMax) {
        // snprintf, not std::to_string: the latter's inline tables would
        // leave the shared library exporting a non-vn_ symbol.
        char tasa[16];
        std::snprintf(tasa, sizeof tasa, "%d", static_cast<int>(toma.tasa));
        error = std::string("la toma tiene una tasa de muestreo no admitida: ") + tasa;
        return false;
    }
    if (!std::isfinite(toma.inicio) || !std::isfinite(toma.tempo) ||
        !std::isfinite(toma.transposicion)) {
        error = "la toma tiene un inicio, un tempo o una transposición que no son números finitos";
        return false;
    }

    const size_t tramas =
        toma.muestras.size() + static_cast<size_t>(toma.tasa * kColaExportar);
    // The WAV size fields are 32-bit: refuse before allocating a mix the
    // file could not describe.
    const uint64_t bytes = uint64_t(tramas) * 2 * (params.bits == 32 ? 4 : 2);
    if (bytes > 0xFFFFFFFFull - 36) {
        error = "no se puede escribir " + salida;
        return false;
    }

    const ParamsEfectos valores = saneados(efectos);
    std::vector<float> voz;
    std::vector<float> mezcla(2 * tramas, 0.0f);
    bool pistas = true;
    std::string error_pistas;
    en_paralelo([&] { voz = cadena_voz(toma, valores, notas, kColaExportar); },
                [&] {
                    if (!params.solo_voz)
                        pistas = mezclar_pistas(toma, params, mezcla.data(), tramas, error_pistas);
                });
    if (!pistas) {
        error = error_pistas;
        return false;
    }

    const float ganancia_voz = ganancia_segura(params.ganancia_voz);
    float pico = 0.0f;
    for (size_t j = 0; j < mezcla.size(); ++j) {
        mezcla[j] += voz[j] * ganancia_voz;
        pico = std::max(pico, std::fabs(mezcla[j]));
    }
    voz = {};
    if (pico > kPicoMax) {
        const float escala = kPicoMax / pico;
        for (float& x : mezcla) x *= escala;
    }

    const bool escrito = params.bits == 32
        ? escribir_wav_flotante(salida, mezcla.data(), tramas, 2, toma.tasa)
        : escribir_wav_pcm16(salida, mezcla.data(), tramas, 2, toma.tasa);
    if (!escrito) {
        error = "no se puede escribir " + salida;
        return false;
    }
    return true;
}

}  // namespace vn
