// Cost of the key and tempo stage per 10 ms block at 48 kHz with the
// accompaniment (stereo) and the lead vocal through the formant-preserving
// voice path, as the engine runs it: median, 99.9th percentile and worst
// block once primed, and the cost of the priming block itself. A second
// benchmark runs the bare instances with the standard and the short window,
// the basis of the stage's window choice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <vector>

#include "dsp/estirador.h"
#include "dsp/estirador_instancia.h"
#include "soporte/estirador_fuente.h"

namespace {

constexpr int32_t kTasa = 48000;
constexpr int32_t kBloque = 480;

using Reloj = std::chrono::steady_clock;

double ms(Reloj::time_point a, Reloj::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Music-like test material: a chord with a little noise on the main pair,
// a vowel-like harmonic tone on the voice.
velisto::prueba::FuenteBuffers material(int64_t largo) {
    velisto::prueba::FuenteBuffers f;
    f.izq.resize(static_cast<size_t>(largo));
    f.der.resize(f.izq.size());
    f.voz_izq.resize(f.izq.size());
    uint32_t s = 7;
    for (int64_t i = 0; i < largo; ++i) {
        s = s * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / kTasa;
        const double ruido = (static_cast<float>(s >> 8) / 8388608.0f - 1.0f) * 0.02;
        f.izq[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 220 * t) +
                                      0.15 * std::sin(2 * M_PI * 277.2 * t) + ruido);
        f.der[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 329.6 * t) + ruido);
        double v = 0;
        for (int h = 1; h <= 12; ++h) v += std::sin(2 * M_PI * 140 * h * t) / h;
        f.voz_izq[i] = static_cast<float>(0.2 * v);
    }
    f.voz_der = f.voz_izq;
    return f;
}

void informar(benchmark::State& estado, std::vector<double> t, const std::vector<double>& cebado) {
    std::sort(t.begin(), t.end());
    estado.counters["p50_ms"] = t[t.size() / 2];
    estado.counters["p99.9_ms"] = t[static_cast<size_t>(t.size() * 0.999)];
    estado.counters["max_ms"] = t.back();
    if (!cebado.empty()) {
        estado.counters["cebado_max_ms"] = *std::max_element(cebado.begin(), cebado.end());
        estado.counters["cebado_medio_ms"] =
            std::accumulate(cebado.begin(), cebado.end(), 0.0) / cebado.size();
    }
}

// The stage itself: 60 s of playback in 10 ms blocks, re-primed (a seek)
// every 10 s.
void BM_EtapaEstereoYVoz(benchmark::State& estado) {
    const float tono = static_cast<float>(estado.range(0));
    const float tempo = static_cast<float>(estado.range(1)) / 1000.0f;
    auto f = material(static_cast<int64_t>(70 * tempo * kTasa) + kTasa);
    std::vector<float> l(kBloque), r(kBloque);
    for (auto _ : estado) {
        vn::Estirador e(kTasa, 1024);
        e.fijar_formantes(true);
        e.configurar(tono, tempo);
        std::vector<double> t, cebado;
        f.pos = 0;
        for (int b = 0; b < 6000; ++b) {
            const bool primera = b % 1000 == 0;
            if (primera) e.reiniciar();
            const auto a = Reloj::now();
            e.procesar(kBloque, l.data(), r.data(), vn::Estirador::Fuente(f));
            const double d = ms(a, Reloj::now());
            (primera ? cebado : t).push_back(d);
        }
        informar(estado, t, cebado);
    }
}
BENCHMARK(BM_EtapaEstereoYVoz)
    ->ArgNames({"tono", "tempo_x1000"})
    ->Args({3, 1000})
    ->Args({2, 812})
    ->Args({-7, 1500})
    ->Args({7, 500})
    ->Args({-12, 1250})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The engine options side by side, each over the whole key and tempo range
// (keys -12, -6, +3, +6, +12 at tempos 0.5, 1.0 and 1.5), 20 s of playback
// per setting after its prime: the blocks of every setting pooled for p50
// and p99.9, the worst setting's p99.9 and the worst block.
//   0: both instances on the finer engine (R3), short window
//   1: the formant voice on the faster engine (R2), the accompaniment on R3
//   2: both on the faster engine
//   3: both on R3 with its standard window
//   4: the accompaniment on R2, the formant voice on R3
//   5: as 0, pitch shifted for speed rather than consistency
//   6: as 4, pitch shifted for speed
void BM_OpcionesEtapa(benchmark::State& estado) {
    // {accompaniment on R2, voice on R2, short window, pitch for speed}
    const vn::Estirador::Motores opciones[] = {
        {false, false, true, false},  {false, true, true, false}, {true, true, true, false},
        {false, false, false, false}, {true, false, true, false}, {false, false, true, true},
        {true, false, true, true},
    };
    const vn::Estirador::Motores motores = opciones[estado.range(0)];
    const float tonos[] = {-12.0f, -6.0f, 3.0f, 6.0f, 12.0f};
    const float tempos[] = {0.5f, 1.0f, 1.5f};
    auto f = material(static_cast<int64_t>(22 * 1.5 * kTasa) + kTasa);
    std::vector<float> l(kBloque), r(kBloque);
    for (auto _ : estado) {
        vn::Estirador e(kTasa, 1024, motores);
        e.fijar_formantes(true);
        std::vector<double> todos, cebado;
        double peor_p999 = 0.0;
        for (float tono : tonos) {
            for (float tempo : tempos) {
                e.configurar(tono, tempo);
                e.reiniciar();
                f.pos = 0;
                std::vector<double> t;
                for (int b = 0; b < 2001; ++b) {
                    const auto a = Reloj::now();
                    e.procesar(kBloque, l.data(), r.data(), vn::Estirador::Fuente(f));
                    const double d = ms(a, Reloj::now());
                    (b == 0 ? cebado : t).push_back(d);
                }
                todos.insert(todos.end(), t.begin(), t.end());
                std::sort(t.begin(), t.end());
                peor_p999 = std::max(peor_p999, t[static_cast<size_t>(t.size() * 0.999)]);
            }
        }
        informar(estado, todos, cebado);
        estado.counters["peor_p99.9_ms"] = peor_p999;
    }
}
BENCHMARK(BM_OpcionesEtapa)
    ->ArgName("opcion")
    ->DenseRange(0, 6)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The bare pair of instances (stereo and formant mono) run as the stage runs
// them, with the standard (0) or the short (1) window, the start delay
// dropped on the priming block.
void BM_Ventana(benchmark::State& estado) {
    const bool corta = estado.range(0) == 1;
    const double tempo = 0.8125, tono = std::pow(2.0, 3 / 12.0);
    vn::InstanciaEstirador::Config c;
    c.ventana_corta = corta;
    c.canales = 2;
    vn::InstanciaEstirador s(c);
    c.canales = 1;
    c.formantes = true;
    vn::InstanciaEstirador m(c);
    std::vector<float> a(1024, 0.0f), b(1024, 0.0f), sal(1024), sal2(1024), sv(1024);
    const float* ent[2] = {a.data(), b.data()};
    const float* entv[1] = {a.data()};
    float* fuera[2] = {sal.data(), sal2.data()};
    float* fuerav[1] = {sv.data()};
    for (auto _ : estado) {
        std::vector<double> t, cebado;
        int64_t n = 0;
        for (int ronda = 0; ronda < 5; ++ronda) {
            const auto a0 = Reloj::now();
            s.reiniciar();
            m.reiniciar();
            s.fijar(1 / tempo, tono);
            m.fijar(1 / tempo, tono);
            std::fill(a.begin(), a.end(), 0.0f);
            for (int p = s.relleno_inicial(); p > 0; p -= 1024) {
                s.procesar(ent, std::min(p, 1024));
                m.procesar(entv, std::min(p, 1024));
            }
            int32_t ds = s.retardo_inicial(), dm = m.retardo_inicial();
            for (int k = 0; k < 1000; ++k) {
                const auto t0 = k == 0 ? a0 : Reloj::now();
                while (ds > 0 || dm > 0 || s.disponibles() < kBloque || m.disponibles() < kBloque) {
                    if (ds > 0 && s.disponibles() > 0)
                        ds -= s.extraer(fuera, std::min(ds, s.disponibles()));
                    if (dm > 0 && m.disponibles() > 0)
                        dm -= m.extraer(fuerav, std::min(dm, m.disponibles()));
                    if (ds <= 0 && dm <= 0 && s.disponibles() >= kBloque &&
                        m.disponibles() >= kBloque)
                        break;
                    int32_t r = std::clamp(std::max(s.requeridas(), m.requeridas()), 1, 1024);
                    if (std::max(s.requeridas(), m.requeridas()) == 0) r = 256;
                    for (int32_t i = 0; i < r; ++i, ++n) a[i] = b[i] = 0.2f * std::sin(n * 0.0288f);
                    s.procesar(ent, r);
                    m.procesar(entv, r);
                }
                s.extraer(fuera, kBloque);
                m.extraer(fuerav, kBloque);
                (k == 0 ? cebado : t).push_back(ms(t0, Reloj::now()));
            }
        }
        informar(estado, t, cebado);
        estado.counters["retardo_inicial"] = s.retardo_inicial();
        estado.counters["relleno_inicial"] = s.relleno_inicial();
    }
}
BENCHMARK(BM_Ventana)
    ->ArgName("corta")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
