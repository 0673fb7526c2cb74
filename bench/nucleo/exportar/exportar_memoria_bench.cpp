// Peak memory of one 5-minute export with every effect on and a key and
// tempo change, as the process's maximum resident set (this executable runs
// nothing else). The stems are Opus files as in a song folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "archivos/wav.h"
#include "exportar/exportar_toma.h"
#include "soporte/fixtures.h"

namespace {

using velisto::prueba::carpetaTemporal;
using velisto::prueba::fixture;

constexpr int kSegundos = 300;

// A high-water mark: it never falls when memory is freed, so a reading covers everything the
// process has done up to then. RUSAGE_SELF leaves out child processes.
double mib_maximos() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return static_cast<double>(uso.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

std::string opus(const std::string& nombre, const std::string& sintesis) {
    // The banco_mem_ prefix keeps these 310 s stems apart from the 250 s ones that the export
    // timing benchmark makes under the same short names.
    const std::string wav = fixture("banco_mem_" + nombre + ".wav",
                                    "sox -R -n -r 48000 -c 2 -b 16 {} synth " +
                                        std::to_string(kSegundos + 10) + " " + sintesis);
    return fixture("banco_mem_" + nombre + ".opus",
                   "opusenc --quiet --serial 1 --bitrate 128 '" + wav + "' {}");
}

void BM_MemoriaExportar5Minutos(benchmark::State& estado) {
    vn::ParamsExportar params;
    params.rutas = {opus("instrumental", "sine 110 sine 165 vol 0.3"),
                    opus("voz", "sawtooth 220-440 sawtooth 221-441 vol 0.2"),
                    opus("coros", "triangle 330 triangle 331 vol 0.2")};
    params.ganancias = {1.0f, 0.3f, 0.5f};
    vn::TomaVoz toma;
    {
        // The block ends the reader's object before the export, and the samples are moved out of
        // it, so no second copy of the take adds to the peak.
        vn::SenalWav s;
        vn::leer_wav(fixture("banco_mem_toma.wav", "sox -R -n -r 48000 -c 1 -b 16 {} synth " +
                                                       std::to_string(kSegundos) +
                                                       " sawtooth 196-330 vol 0.3"),
                     s);
        toma.muestras = std::move(s.muestras);
        toma.tasa = s.tasa;
    }
    toma.tempo = 0.9;
    toma.transposicion = 2.0f;
    std::vector<vn::NotaRef> notas;
    // 600 notes over 300 s, climbing by semitones from 55 to 62 and starting again every 4 s.
    for (int i = 0; i < 2 * kSegundos; ++i) {
        vn::NotaRef n;
        n.inicio = 0.5 * i;
        n.fin = 0.5 * i + 0.45;
        n.midi = 55.0f + (i % 8);
        notas.push_back(n);
    }
    vn::ParamsEfectos e;
    e.correccion = 0.8f;
    e.armonia = 0.6f;
    e.voces = 3;
    e.eco_mezcla = 0.3f;
    // Read once the take and notes are in memory, so the rise from here to MiB_pico is what the
    // export adds above the highest point of the preparation.
    const double antes = mib_maximos();
    const std::string salida = carpetaTemporal("banco_memoria") + "/mezcla.wav";
    for (auto _ : estado) {
        std::string error;
        if (!vn::exportar_toma(toma, e, notas, params, salida, error))
            estado.SkipWithError(error.c_str());
    }
    estado.counters["MiB_antes"] = antes;
    estado.counters["MiB_pico"] = mib_maximos();
}

// A single export, because the mark would carry over from one iteration to the next and show only
// the largest.
BENCHMARK(BM_MemoriaExportar5Minutos)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
