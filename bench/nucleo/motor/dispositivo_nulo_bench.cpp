// How close the null device keeps to real time: over ten seconds of its
// thread, the frames it called back for against the clock's at the end, and
// the latest any call came after its frames' due time. On an idle machine
// both stay within a period (10 ms); a busy machine shows here, not in the
// tests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "motor/dispositivo_nulo.h"

namespace {

using reloj = std::chrono::steady_clock;

struct Contador {
    std::atomic<int64_t> tramas{0};
    reloj::time_point inicio;
    std::atomic<int64_t> peor_ns{0};  // the latest call, after its frames' due time
    static void retorno(void* u, float*, const float*, int32_t n) {
        auto* c = static_cast<Contador*>(u);
        const int64_t antes = c->tramas.fetch_add(n);
        const int64_t debido = antes * 1'000'000'000LL / 48000;
        const int64_t visto =
            std::chrono::duration_cast<std::chrono::nanoseconds>(reloj::now() - c->inicio).count();
        if (visto - debido > c->peor_ns.load()) c->peor_ns.store(visto - debido);
    }
};

}  // namespace

static void BM_RitmoDispositivoNulo(benchmark::State& state) {
    for (auto _ : state) {
        vn::DispositivoNulo d;
        Contador c;
        vn::ConfigDispositivo config;
        config.retorno = &Contador::retorno;
        config.usuario = &c;
        d.iniciar();
        d.abrir(config, true);
        c.inicio = reloj::now();
        d.arrancar();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const int64_t tramas = c.tramas.load();
        const double s = std::chrono::duration<double>(reloj::now() - c.inicio).count();
        d.cerrar();
        // Behind real time at the end, in ms (below 0: the period called
        // for at once, up to 10 ms ahead).
        state.counters["retraso_final_ms"] = (s * 48000 - static_cast<double>(tramas)) / 48.0;
        state.counters["peor_retraso_ms"] = static_cast<double>(c.peor_ns.load()) / 1e6;
    }
}
BENCHMARK(BM_RitmoDispositivoNulo)->Iterations(1)->Unit(benchmark::kMillisecond);
