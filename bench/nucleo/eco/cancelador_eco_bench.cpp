// Cost of the echo canceller per 256-sample block (and its share of the
// engine worker's 4 ms cycle), of one 512-point transform, and how long the
// canceller takes to converge on a room at start and after the
// accompaniment changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <vector>

#include "dsp/cancelador_eco.h"
#include "dsp/etapa_eco.h"
#include "dsp/fft.h"
#include "soporte/eco_senales.h"

using namespace velisto::prueba;

static void BM_Fft512(benchmark::State& st) {
    vn::TransformadaRapida fft(512);
    std::vector<vn::Complejo> x(512, vn::Complejo{0.5f, -0.25f});
    for (auto _ : st) {
        fft.transformar(x.data(), false);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_Fft512);

static void BM_CanceladorBloque256(benchmark::State& st) {
    vn::CanceladorEco c;
    std::mt19937 gen(1);
    std::normal_distribution<float> n(0.0f, 0.1f);
    const int kBloques = 64;
    std::vector<float> ref(256 * kBloques), mic(256 * kBloques), out(256);
    for (size_t i = 0; i < ref.size(); ++i) ref[i] = n(gen);
    for (size_t i = 40; i < ref.size(); ++i) mic[i] = 0.5f * ref[i - 40] + 0.01f * n(gen);
    int b = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : st) {
        c.procesar_bloque(&mic[256 * static_cast<size_t>(b)], &ref[256 * static_cast<size_t>(b)],
                          out.data());
        benchmark::DoNotOptimize(out.data());
        b = (b + 1) % kBloques;
    }
    // Share of one 4 ms worker cycle taken by one block (a cycle carries
    // 192 samples at 48 kHz: three quarters of a block on average).
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double por_bloque = s / static_cast<double>(st.iterations());
    st.counters["ciclo_4ms_pct"] = por_bloque / 0.004 * 100.0;
    st.counters["ciclo_4ms_pct_192"] = por_bloque * 0.75 / 0.004 * 100.0;
}
BENCHMARK(BM_CanceladorBloque256);

// A block once the reference has gone quiet for longer than the filter
// span, after the canceller has learnt an echo: 0, exact zeros (an idle
// engine's output); 1, what is left of a monitored echo, noise at 2^-22
// that never reaches zero. Both pass straight through: their costs match.
static void BM_CanceladorReferenciaApagada(benchmark::State& st) {
    vn::CanceladorEco c;
    std::mt19937 gen(3);
    std::normal_distribution<float> n(0.0f, 0.1f);
    std::vector<float> ref(256), mic(256), out(256);
    for (int b = 0; b < 300; ++b) {
        for (auto& v : ref) v = n(gen);
        for (size_t i = 0; i < 256; ++i) mic[i] = 0.5f * ref[i];
        c.procesar_bloque(mic.data(), ref.data(), out.data());
    }
    const float nivel = st.range(0) == 0 ? 0.0f : vn::CanceladorEco::kReferenciaNula / 4;
    const int kBloques = 64;
    std::vector<float> cola(256 * kBloques), eco(256 * kBloques);
    for (size_t i = 0; i < cola.size(); ++i) {
        cola[i] = std::clamp(nivel * n(gen) * 10.0f, -nivel, nivel);
        eco[i] = 0.5f * cola[i];
    }
    for (int b = 0; b < vn::CanceladorEco::kParticiones + 1; ++b)
        c.procesar_bloque(eco.data(), cola.data(), out.data());
    int b = 0;
    for (auto _ : st) {
        c.procesar_bloque(&eco[256 * static_cast<size_t>(b)], &cola[256 * static_cast<size_t>(b)],
                          out.data());
        benchmark::DoNotOptimize(out.data());
        b = (b + 1) % kBloques;
    }
}
BENCHMARK(BM_CanceladorReferenciaApagada)->Arg(0)->Arg(1);

namespace {

// Seconds after `desde` until the attenuation over a sliding 0.25 s window
// reaches `objetivo` dB and stays there for a further second.
double convergencia(const std::vector<float>& mic, const std::vector<float>& voz, size_t desde,
                    size_t hasta, double objetivo) {
    const size_t v = kTasaEco / 4, paso = kTasaEco / 100;
    size_t candidato = 0;
    bool dentro = false;
    for (size_t i = desde; i + v <= hasta && i + v <= voz.size(); i += paso) {
        const bool ok = decibelios(energia(mic, i, i + v), energia(voz, i, i + v)) >= objetivo;
        if (ok && !dentro) candidato = i + v;
        dentro = ok;
        if (dentro && i + v >= candidato + kTasaEco) return double(candidato - desde) / kTasaEco;
    }
    return -1.0;
}

}  // namespace

static void BM_Convergencia(benchmark::State& st) {
    const auto a = leerMono(rutaAcompanamiento());
    const auto b = leerMono(rutaAcompanamientoOtro());
    // 8 s of one accompaniment, then 8 s of another, through the short room
    // at 100 ms round trip.
    std::vector<float> salida(a.begin(), a.begin() + 8 * kTasaEco);
    salida.insert(salida.end(), b.begin(), b.begin() + 8 * kTasaEco);
    const auto filtrada = filtrar(salida, sala(0.1, -6.0), "banco_convergencia");
    const int64_t d = vn::EtapaEco::retardo_para(kTasaEco, 0.1);
    std::vector<float> mic(salida.size(), 0.0f);
    for (size_t i = static_cast<size_t>(d); i < mic.size(); ++i) mic[i] = filtrada[i - d];
    double inicio = 0, cambio = 0, inicio30 = 0, cambio30 = 0, peor = 0;
    for (auto _ : st) {
        vn::EtapaEco etapa(kTasaEco);
        std::atomic<float> at{0};
        std::vector<float> voz;
        int64_t prod = 0;
        std::vector<float> pares;
        for (size_t i = 0; i < mic.size(); i += 192) {
            pares.clear();
            for (size_t j = i; j < i + 192 && j < mic.size(); ++j) {
                pares.push_back(mic[j]);
                pares.push_back(salida[j]);
            }
            etapa.etapa_eco(pares.data(), static_cast<int64_t>(pares.size() / 2), prod, voz,
                            {true, 0.1, false}, at);
        }
        inicio = convergencia(mic, voz, 0, 8 * kTasaEco, 20.0);
        cambio = convergencia(mic, voz, 8 * kTasaEco, 16 * kTasaEco, 20.0);
        inicio30 = convergencia(mic, voz, 0, 8 * kTasaEco, 30.0);
        cambio30 = convergencia(mic, voz, 8 * kTasaEco, 16 * kTasaEco, 30.0);
        // The worst quarter second right after the change.
        peor = 1e9;
        for (size_t i = 8 * kTasaEco; i < 9 * kTasaEco; i += kTasaEco / 100)
            peor = std::min(peor, decibelios(energia(mic, i, i + kTasaEco / 4),
                                             energia(voz, i, i + kTasaEco / 4)));
    }
    // Seconds until the attenuation over 0.25 s reaches 20 (30) dB and holds
    // for a second; 0.25 after the change means it never fell below.
    st.counters["inicio_20dB_s"] = inicio;
    st.counters["cambio_20dB_s"] = cambio;
    st.counters["inicio_30dB_s"] = inicio30;
    st.counters["cambio_30dB_s"] = cambio30;
    st.counters["cambio_peor_dB"] = peor;
}
BENCHMARK(BM_Convergencia)->Iterations(1)->Unit(benchmark::kMillisecond);
