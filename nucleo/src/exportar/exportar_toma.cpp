#include "exportar/exportar_toma.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "archivos/decodificador.h"
#include "archivos/wav.h"
#include "dsp/efectos/cadena_voz.h"
#include "dsp/efectos/en_paralelo.h"
#include "exportar/estirador_diferido.h"

namespace vn {

namespace {

// Input frames rendered beyond tempo × output length, so the stretcher never
// runs dry before the last output frame.
constexpr int64_t kMargenEntrada = 16384;
constexpr int64_t kTrozoDecodificar = 8192;
constexpr float kPicoMax = 0.98f;
// A take starting further than this from the song (about 6 years at 48 kHz)
// is nonsense; the bound keeps llround defined.
constexpr double kDesdeMax = 1e13;

// Stem and voice gains: as the engine's mixer takes them, 0..2; a
// non-finite gain silences its source.
float ganancia_segura(float g) {
    return std::isfinite(g) ? std::clamp(g, 0.0f, 2.0f) : 0.0f;
}

// Adds `g` × the stem at `ruta` to `destino` (`tramas` frames from song frame
// `desde` on, at `tasa`; interleaved stereo, or mono as the mean of the two
// sides). Decoded piece by piece, so no whole decoded stem is held beside
// the accumulators; what the file does not supply (before its start, after
// its end, or when it cannot seek) adds nothing.
void anadir_pista(Decodificador& d, int64_t desde, int64_t tramas, float g,
                  std::vector<float>& destino, bool mono) {
    const int64_t silencio = desde < 0 ? -desde : 0;
    if (silencio >= tramas || !d.buscar(std::max<int64_t>(desde, 0))) return;
    std::vector<float> trozo(2 * kTrozoDecodificar);
    for (int64_t pos = silencio; pos < tramas;) {
        const int64_t m = d.leer(trozo.data(), std::min(kTrozoDecodificar, tramas - pos));
        if (m <= 0) break;
        for (int64_t j = 0; j < m; ++j) {
            const float izq = g * trozo[2 * j];
            const float der = g * trozo[2 * j + 1];
            if (mono) {
                destino[pos + j] += (izq + der) * 0.5f;
            } else {
                destino[2 * (pos + j)] += izq;
                destino[2 * (pos + j) + 1] += der;
            }
        }
        pos += m;
    }
}

using Decodificadores = std::array<std::unique_ptr<Decodificador>, 3>;

// Opens, in slot order, every stem that will be heard: a path and a gain
// that is not 0. Done before any rendering starts, so that a missing stem
// fails the export at once instead of after the voice chain.
bool abrir_pistas(const ParamsExportar& params, int32_t tasa, Decodificadores& pistas,
                  std::string& error) {
    for (int i = 0; i < 3; ++i) {
        if (params.rutas[i].empty() || ganancia_segura(params.ganancias[i]) == 0.0f) continue;
        pistas[i] = Decodificador::abrir(params.rutas[i], tasa);
        if (!pistas[i]) {
            error = "no se puede leer la pista: " + params.rutas[i];
            return false;
        }
    }
    return true;
}

// Renders the opened stems into `mezcla` (interleaved stereo, `tramas`
// frames) and closes them.
void mezclar_pistas(const TomaVoz& toma, const ParamsExportar& params, Decodificadores pistas,
                    float* mezcla, size_t tramas) {
    const EstiradorDiferido etapa(toma.tasa, toma.transposicion, static_cast<float>(toma.tempo));
    const auto entrada =
        static_cast<int64_t>(static_cast<double>(tramas) * std::clamp(toma.tempo, 0.5, 1.5)) +
        kMargenEntrada;
    const int64_t desde = std::llround(std::clamp(toma.tasa * toma.inicio, -kDesdeMax, kDesdeMax));

    // Untouched, the lead vocal joins the accompaniment in stereo; stretched,
    // it runs mono (left and right averaged) with its formants kept, beside
    // the accompaniment, and is added at unity to both sides.
    const bool voz_mono = !etapa.neutro();
    std::vector<float> acompanamiento, voz_pista;
    for (int i = 0; i < 3; ++i) {
        if (!pistas[i]) continue;
        const bool a_voz = i == 1 && params.voz_aparte;
        std::vector<float>& destino = a_voz ? voz_pista : acompanamiento;
        const bool mono = a_voz && voz_mono;
        if (destino.empty()) destino.assign(static_cast<size_t>(entrada) * (mono ? 1 : 2), 0.0f);
        anadir_pista(*pistas[i], desde, entrada, ganancia_segura(params.ganancias[i]), destino,
                     mono);
        pistas[i].reset();
    }

    if (etapa.neutro()) {
        for (const std::vector<float>* fuente : {&acompanamiento, &voz_pista}) {
            const size_t m = std::min(fuente->size(), 2 * tramas);
            for (size_t j = 0; j < m; ++j) mezcla[j] += (*fuente)[j];
        }
        return;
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
            if (voz_pista.empty()) return;
            voz_estirada.assign(tramas, 0.0f);
            etapa.estirar(voz_pista.data(), 1, voz_pista.size(), true, voz_estirada.data(), 1,
                          tramas);
            voz_pista = {};
        });
    for (size_t j = 0; j < voz_estirada.size(); ++j) {
        mezcla[2 * j] += voz_estirada[j];
        mezcla[2 * j + 1] += voz_estirada[j];
    }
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
        // snprintf, not std::to_string: the latter's digit table would leave
        // the shared library exporting a symbol beside the vn_ functions.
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

    const size_t tramas = toma.muestras.size() + static_cast<size_t>(toma.tasa * kColaExportar);
    // The WAV size fields are 32-bit: refuse before allocating a mix the
    // file could not describe.
    const uint64_t bytes = uint64_t(tramas) * 2 * (params.bits == 32 ? 4 : 2);
    if (bytes > 0xFFFFFFFFull - 36) {
        error = "no se puede escribir " + salida;
        return false;
    }

    Decodificadores pistas;
    if (!params.solo_voz && !abrir_pistas(params, toma.tasa, pistas, error)) return false;

    const ParamsEfectos valores = saneados(efectos);
    std::vector<float> voz;
    std::vector<float> mezcla(2 * tramas, 0.0f);
    en_paralelo([&] { voz = cadena_voz(toma, valores, notas, kColaExportar); },
                [&] {
                    if (!params.solo_voz)
                        mezclar_pistas(toma, params, std::move(pistas), mezcla.data(), tramas);
                });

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
