// Decoding speed of a song's three Opus stems to 16-bit stereo at 48 kHz,
// as the stem store's thread does it (4096 frames per stem per step), and
// of one 44.1 kHz stem through the rate converter. Reported as the song's
// length over the time taken (x real time; the target is at least 50).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "archivos/decodificador.h"
#include "soporte/fixtures.h"

namespace {

using velisto::prueba::fixture;

// 60 s stems like those of a prepared song (stereo Opus at 48 kHz).
std::string tallo(const std::string& nombre, const std::string& sintesis) {
    return fixture(nombre, "sox -R -n -r 48000 -c 2 -b 16 -t wav - synth 60 " + sintesis +
                               " | opusenc --quiet --serial 1 --bitrate 128 - {}");
}

void decodificar(benchmark::State& estado, const std::vector<std::string>& rutas, double segundos) {
    std::vector<float> bloque(2 * 4096);
    std::vector<int16_t> pcm(2 * 4096);
    for (auto _ : estado) {
        const auto a = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<vn::Decodificador>> d;
        for (const auto& r : rutas) d.push_back(vn::Decodificador::abrir(r, 48000));
        for (bool quedan = true; quedan;) {
            quedan = false;
            for (auto& x : d) {
                const int64_t n = x->leer(bloque.data(), 4096);
                for (int64_t i = 0; i < 2 * n; ++i) {
                    pcm[i] = static_cast<int16_t>(
                        std::lround(std::clamp(bloque[i] * 32767.0f, -32768.0f, 32767.0f)));
                }
                benchmark::DoNotOptimize(pcm.data());
                if (n == 4096) quedan = true;
            }
        }
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        estado.SetIterationTime(s);
        estado.counters["x_tiempo_real"] = segundos / s;
    }
}

void BM_TresTallosOpus(benchmark::State& estado) {
    const std::vector<std::string> rutas = {
        tallo("banco_instrumental.opus", "pinknoise sine 220 vol 0.3"),
        tallo("banco_voz.opus", "sine 300-900 vol 0.4"),
        tallo("banco_coros.opus", "sine 440 sine 554 vol 0.3"),
    };
    decodificar(estado, rutas, 60.0);
}
BENCHMARK(BM_TresTallosOpus)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_TalloConversion44100(benchmark::State& estado) {
    const std::string ruta =
        fixture("banco_44.flac", "sox -R -n -r 44100 -c 2 -b 16 {} synth 60 pinknoise vol 0.3");
    decodificar(estado, {ruta}, 60.0);
}
BENCHMARK(BM_TalloConversion44100)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
