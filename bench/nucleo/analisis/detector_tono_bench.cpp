// Cost of the pitch tracker and of scoring a whole take offline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "analisis/detector_tono.h"
#include "analisis/puntuador.h"
#include "archivos/grabador_toma.h"
#include "soporte/fixtures.h"
#include "velisto_nucleo.h"

namespace {

// A sung-like signal: a tone gliding through the voice range with a little
// noise, so that every frame takes the full YIN path.
std::vector<float> senal(int tasa, double segundos) {
    std::vector<float> x(static_cast<size_t>(tasa * segundos));
    double fase = 0;
    uint32_t ruido = 1;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / tasa;
        const double hz = 220.0 * std::pow(2.0, std::sin(t * 0.7));
        fase += 2 * M_PI * hz / tasa;
        ruido = ruido * 1664525u + 1013904223u;
        x[i] = static_cast<float>(0.3 * std::sin(fase) + 0.01 * ((ruido >> 8) / 16777216.0 - 0.5));
    }
    return x;
}

// Seconds of audio analysed per second of one core: the "x real time" figure
// is items_per_second.
void BM_DetectorTono(benchmark::State& estado) {
    const int tasa = static_cast<int>(estado.range(0));
    const auto x = senal(tasa, 10.0);
    std::vector<vn::TramaTono> tramas;
    tramas.reserve(1100);
    for (auto _ : estado) {
        vn::DetectorTono d(tasa);
        tramas.clear();
        for (size_t i = 0; i < x.size(); i += 192)
            d.analizar(x.data() + i, std::min<size_t>(192, x.size() - i), tramas);
        benchmark::DoNotOptimize(tramas.data());
    }
    estado.SetItemsProcessed(estado.iterations() * 10);  // seconds of audio
    estado.SetLabel("items/s = x real time");
}
BENCHMARK(BM_DetectorTono)->Arg(48000)->Arg(44100)->Arg(16000)->Unit(benchmark::kMillisecond);

// vn_puntuar_wav on a 5-minute 16-bit take at 48 kHz with a song of 600
// notes: read, track, score.
void BM_PuntuarWavCincoMinutos(benchmark::State& estado) {
    const std::string ruta = velisto::prueba::carpetaTemporal("banco_puntuar") + "/toma.wav";
    {
        const auto x = senal(48000, 300.0);
        vn::GrabadorToma g;
        g.abrir(ruta, 48000);
        g.escribir(x.data(), x.size());
        g.cerrar();
    }
    std::vector<VnNota> notas;
    std::vector<VnFrase> frases;
    for (int i = 0; i < 600; ++i) {
        VnNota n{};
        n.inicio = i * 0.5;
        n.fin = n.inicio + (i % 5 == 0 ? 1.3 : 0.4);
        n.midi = static_cast<float>(57 + (i * 7) % 12);
        n.confianza = 1;
        notas.push_back(n);
        if (i % 8 == 0) frases.push_back({n.inicio, n.inicio + 3.9});
    }
    VnResultado r;
    VnFraseRes fr[100];
    for (auto _ : estado) {
        benchmark::DoNotOptimize(vn_puntuar_wav(ruta.c_str(), 0, 1, 0, 1, notas.data(), 600,
                                                frases.data(), static_cast<int32_t>(frases.size()),
                                                &r, fr, 100));
    }
}
BENCHMARK(BM_PuntuarWavCincoMinutos)->Unit(benchmark::kMillisecond);

}  // namespace
