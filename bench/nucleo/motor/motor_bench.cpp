// Engine costs: the device callback per 10 ms block with three Opus stems,
// the shifted stage with the formant voice and monitoring on; the worker's
// cycle with a take running (echo canceller, tracker, scorer, WAV); and the
// delay from a sung sample to its voiced frame in the queue, in real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "comun/banco_motor.h"
#include "soporte/fixtures.h"
#include "soporte/motor_dispositivo_falso.h"

using velisto::banco::percentil;
using velisto::banco::pista_opus;
using velisto::prueba::carpetaTemporal;
using velisto::prueba::MotorFalso;
using reloj = std::chrono::steady_clock;

namespace {

// modo 0: key +3 with the formant voice; 1: key +3 without it; 2: neutral
// key and tempo (the stage bypassed), to show the stage's share.
void preparar(MotorFalso& m, int modo = 0) {
    for (int p = 0; p < 3; ++p) {
        m.motor->cargar_pista(p, pista_opus(p));
        m.motor->fijar_ganancia(p, 0.7f);
    }
    m.motor->fijar_tono(modo == 2 ? 0.0f : 3.0f);
    m.motor->fijar_tempo(1.0f);
    m.motor->fijar_formantes(modo == 0);
    m.motor->fijar_retorno(0.8f);
    m.hasta_que_suene();
}

// One 480-frame block of the callback; p99.9 over all blocks.
void BM_RetornoTresPistas(benchmark::State& state) {
    MotorFalso m;
    preparar(m, static_cast<int>(state.range(0)));
    std::vector<float> salida(960), micro(480, 0.05f);
    std::vector<double> us;
    int64_t bloques = 0;
    for (auto _ : state) {
        const auto t0 = reloj::now();
        vn::Motor::retorno(m.motor.get(), salida.data(), micro.data(), 480);
        us.push_back(std::chrono::duration<double, std::micro>(reloj::now() - t0).count());
        // Paced at 4x real time so the decoder thread never falls behind.
        if (++bloques % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m.motor->posicion() > 55) m.motor->buscar(0);
    }
    state.counters["p50_us"] = percentil(us, 0.5);
    state.counters["p99.9_us"] = percentil(us, 0.999);
    state.counters["max_us"] = percentil(us, 1.0);
    state.counters["atascos"] = static_cast<double>(m.motor->compartido().atascos.load());
}
BENCHMARK(BM_RetornoTresPistas)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

// The callback as a real-time device runs it, once per 10 ms period, while
// the song is made ahead on its own thread: three Opus stems, the formant
// voice, monitoring, the echo canceller and a take running, over the whole
// key and tempo range (keys -12, -6, +3, +6, +12 at tempos 0.5, 1.0 and
// 1.5, 8 s each after a seek to the start). The blocks of every setting
// pooled for p50, p99.9 and the worst block, the worst setting's p99.9,
// the stalls and the chunks the callback had to make itself.
void BM_RetornoAdelantado(benchmark::State& state) {
    velisto::prueba::GuionDispositivo guion;
    guion.tiempo_real = true;
    MotorFalso m(guion);
    preparar(m);
    m.motor->eco(true);
    m.motor->fijar_latencia(0.02);
    std::vector<float> salida(960), micro(480);
    const float tonos[] = {-12.0f, -6.0f, 3.0f, 6.0f, 12.0f};
    const float tempos[] = {0.5f, 1.0f, 1.5f};
    for (auto _ : state) {
        std::vector<double> todos;
        double peor_p999 = 0;
        const int64_t atascos = m.motor->compartido().atascos.load();
        const int64_t en_retorno = m.motor->adelanto().hechos_en_retorno();
        double fase = 0;
        for (float tono : tonos) {
            for (float tempo : tempos) {
                m.motor->fijar_tono(tono);
                m.motor->fijar_tempo(tempo);
                m.motor->buscar(0);
                m.motor->trabajador().toma_iniciar(1, "");
                std::vector<double> ms;
                auto plazo = reloj::now();
                for (int b = 0; b < 800; ++b) {
                    for (float& x : micro) x = 0.2f * static_cast<float>(std::sin(fase += 0.05));
                    const auto t0 = reloj::now();
                    vn::Motor::retorno(m.motor.get(), salida.data(), micro.data(), 480);
                    const double d =
                        std::chrono::duration<double, std::milli>(reloj::now() - t0).count();
                    if (b >= 10) ms.push_back(d);  // after the seek's own blocks
                    plazo += std::chrono::milliseconds(10);
                    std::this_thread::sleep_until(plazo);
                }
                m.motor->trabajador().toma_parar();
                peor_p999 = std::max(peor_p999, percentil(ms, 0.999));
                todos.insert(todos.end(), ms.begin(), ms.end());
            }
        }
        state.counters["p50_ms"] = percentil(todos, 0.5);
        state.counters["p99.9_ms"] = percentil(todos, 0.999);
        state.counters["max_ms"] = percentil(todos, 1.0);
        state.counters["peor_p99.9_ms"] = peor_p999;
        state.counters["atascos"] =
            static_cast<double>(m.motor->compartido().atascos.load() - atascos);
        state.counters["trozos_en_retorno"] =
            static_cast<double>(m.motor->adelanto().hechos_en_retorno() - en_retorno);
    }
}
BENCHMARK(BM_RetornoAdelantado)->Iterations(1)->Unit(benchmark::kMillisecond);

// One worker cycle over 4 ms of captured audio (192 frames) with a take
// running, the echo canceller on and the recording written; p99.
void BM_CicloTrabajador(benchmark::State& state) {
    MotorFalso m({}, true);
    preparar(m);
    std::vector<vn::NotaRef> notas;
    for (int i = 0; i < 200; ++i)
        notas.push_back({0.3 * i, 0.3 * i + 0.25, 60.0f + i % 12, false, 1.0f});
    m.motor->trabajador().referencia(notas, {});
    m.motor->eco(true);
    m.motor->trabajador().toma_iniciar(1, carpetaTemporal("banco_motor") + "/toma.wav");
    std::vector<float> salida(2 * 192), micro(192);
    double fase = 0;
    std::vector<double> us;
    int64_t ciclos = 0;
    for (auto _ : state) {
        for (float& x : micro) x = 0.3f * static_cast<float>(std::sin(fase += 0.0576));
        vn::Motor::retorno(m.motor.get(), salida.data(), micro.data(), 192);
        const auto t0 = reloj::now();
        m.motor->trabajador().ciclo();
        us.push_back(std::chrono::duration<double, std::micro>(reloj::now() - t0).count());
        if (++ciclos % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    state.counters["p50_us"] = percentil(us, 0.5);
    state.counters["p99_us"] = percentil(us, 0.99);
    state.counters["max_us"] = percentil(us, 1.0);
    state.counters["toma"] = m.motor->trabajador().toma_activa() ? 1 : 0;
}
BENCHMARK(BM_CicloTrabajador)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// Real time: blocks delivered every 10 ms, the worker on its own thread. A
// tone starts at a block's first frame after silence; the delay runs from
// that block's delivery to the first voiced frame read from the queue.
void BM_RetardoExtremoAExtremo(benchmark::State& state) {
    MotorFalso m;
    m.motor->trabajador().escucha(true);
    std::vector<float> micro(480);
    std::vector<double> ms;
    for (auto _ : state) {
        double fase = 0;
        auto inicio = reloj::now();
        reloj::time_point t0{};
        bool visto = false;
        for (int b = 0; b < 60 && !visto; ++b) {
            const bool tono = b >= 20;
            for (float& x : micro) {
                x = tono ? 0.3f * static_cast<float>(std::sin(fase += 2 * M_PI * 330 / 48000)) : 0;
            }
            m.disp->bloque(480, micro.data());
            if (b == 20) t0 = reloj::now();
            const auto plazo = inicio + std::chrono::milliseconds(10 * (b + 1));
            while (reloj::now() < plazo && !visto) {
                vn::TramaCola q[64];
                const int32_t k = m.motor->trabajador().leer_tramas(q, 64);
                for (int32_t i = 0; i < k && b >= 20; ++i) visto = visto || q[i].sonora;
                if (visto)
                    ms.push_back(
                        std::chrono::duration<double, std::milli>(reloj::now() - t0).count());
                std::this_thread::sleep_for(std::chrono::microseconds(250));
            }
        }
    }
    state.counters["mediana_ms"] = percentil(ms, 0.5);
    state.counters["max_ms"] = percentil(ms, 1.0);
    state.counters["medidas"] = static_cast<double>(ms.size());
}
BENCHMARK(BM_RetardoExtremoAExtremo)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
