// Whole-take export of a 4-minute take over three Opus stems: every effect on
// (with and without a key and tempo change) and effects off at neutral key.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "archivos/wav.h"
#include "exportar/exportar_toma.h"
#include "soporte/fixtures.h"

namespace {

using velisto::prueba::carpetaTemporal;
using velisto::prueba::fixture;

constexpr int kSegundos = 240;

std::string opus(const std::string& nombre, const std::string& sintesis) {
    // The stems last 250 s, so a 240 s take placed at 5 s ends at 245 s, still inside them at
    // tempo 1. The -R switch keeps sox's random numbers the same from one run to the next.
    const std::string wav =
        fixture("banco_" + nombre + ".wav", "sox -R -n -r 48000 -c 2 -b 16 {} synth " +
                                                std::to_string(kSegundos + 10) + " " + sintesis);
    return fixture("banco_" + nombre + ".opus",
                   "opusenc --quiet --serial 1 --bitrate 128 '" + wav + "' {}");
}

struct Material {
    vn::TomaVoz toma;
    std::vector<vn::NotaRef> notas;
    vn::ParamsExportar params;
};

// Built on the first call and then shared by the three benchmarks. exportar() asks for it before
// its timed loop, so synthesis and encoding stay out of the figures.
const Material& material() {
    static const Material m = [] {
        Material m;
        // A voice-like sawtooth gliding through the melody's range.
        const std::string ruta = fixture(
            "banco_toma_4min.wav", "sox -R -n -r 48000 -c 1 -b 16 {} synth " +
                                       std::to_string(kSegundos) + " sawtooth 196-330 vol 0.3");
        vn::SenalWav s;
        vn::leer_wav(ruta, s);
        m.toma.muestras = std::move(s.muestras);
        m.toma.tasa = s.tasa;
        m.toma.inicio = 5.0;
        // Half-second notes of a C major melody over the whole song.
        const float grados[] = {55, 57, 59, 60, 62, 64, 62, 60};
        // 500 notes, one every 0.5 s up to 249.5 s, each ending 0.05 s before the next begins. The
        // eight pitches repeat every 4 s.
        for (int i = 0; i < 2 * (kSegundos + 10); ++i) {
            vn::NotaRef n;
            n.inicio = 0.5 * i;
            n.fin = 0.5 * i + 0.45;
            n.midi = grados[i % 8];
            m.notas.push_back(n);
        }
        m.params.rutas = {opus("instrumental", "sine 110 sine 165 vol 0.3"),
                          opus("voz", "sawtooth 220-440 sawtooth 221-441 vol 0.2"),
                          opus("coros", "triangle 330 triangle 331 vol 0.2")};
        // In the order of the paths above: instrumental, voz, coros.
        m.params.ganancias = {1.0f, 0.3f, 0.5f};
        return m;
    }();
    return m;
}

void exportar(benchmark::State& estado, const vn::ParamsEfectos& efectos, double tempo,
              float semitonos) {
    const Material& m = material();
    // A copy, because the material is const and shared: the tempo and key set here must not reach
    // the next benchmark.
    vn::TomaVoz toma = m.toma;
    toma.tempo = tempo;
    toma.transposicion = semitonos;
    const std::string salida = carpetaTemporal("banco_exportar") + "/mezcla.wav";
    for (auto _ : estado) {
        std::string error;
        if (!vn::exportar_toma(toma, efectos, m.notas, m.params, salida, error))
            estado.SkipWithError(error.c_str());
    }
    // The take's length, to set against the measured time: an export of 12 s would be 20 times
    // faster than real time.
    estado.counters["segundos_de_toma"] = kSegundos;
}

vn::ParamsEfectos todos() {
    vn::ParamsEfectos e;
    e.correccion = 0.8f;
    e.armonia = 0.6f;
    e.voces = 3;
    e.eco_mezcla = 0.3f;
    e.reverb_mezcla = 0.25f;
    return e;
}

// Turns off the leveller and the reverb; the other fields stay as ParamsEfectos initialises them.
vn::ParamsEfectos ninguno() {
    vn::ParamsEfectos e;
    e.nivelador = false;
    e.reverb_mezcla = 0.0f;
    return e;
}

void BM_TodosLosEfectosTonoNeutro(benchmark::State& s) {
    exportar(s, todos(), 1.0, 0.0f);
}
void BM_TodosLosEfectosTonoYTempo(benchmark::State& s) {
    exportar(s, todos(), 0.9, 2.0f);
}
void BM_SinEfectosTonoNeutro(benchmark::State& s) {
    exportar(s, ninguno(), 1.0, 0.0f);
}

// One export per benchmark, since each handles four minutes of audio. Wall-clock time also counts
// work done on other threads and waits for the disk, which the main thread's CPU time would miss.
BENCHMARK(BM_TodosLosEfectosTonoNeutro)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TodosLosEfectosTonoYTempo)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SinEfectosTonoNeutro)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
