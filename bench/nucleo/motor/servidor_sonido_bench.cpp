// The engine on a desktop sound server, with the machine loaded on purpose:
// the round trip that calibration measures before and after a burst of
// `stress-ng --cpu 16` and through a ten-minute soak with a burst every
// minute, the engine's CPU while the stream runs with nothing playing, and
// the device callback's time per period under load. Run against a server
// of your own with a null sink (its monitor as the default source), as the
// test command's sound-server stage starts one; without a server each
// benchmark reports an error and measures nothing. The callback figures
// depend on whether the system grants the engine real time (root, or
// RealtimeKit): the counter tiempo_real says which.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comun/banco_motor.h"
#include "motor/dispositivo_pulse.h"
#include "motor/motor.h"
#include "motor/tiempo_real.h"
#include "toma/trabajador.h"

using velisto::banco::percentil;
using velisto::banco::pista_opus;
using reloj = std::chrono::steady_clock;

namespace {

constexpr int32_t kTasa = 48000;

// A child running `comando` through the shell, ended by its process id.
class Carga {
  public:
    explicit Carga(const std::string& comando) {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", comando.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Carga() { terminar(); }
    // Waits for it to end by itself.
    void esperar() {
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void terminar() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

std::string rafaga(int segundos) {
    return "exec stress-ng --cpu 16 --temp-path /tmp --timeout " + std::to_string(segundos) +
           "s >/dev/null 2>&1";
}

// The sound server's device around a clock on the engine's callback: each
// period's time, the thread it runs on.
class DispositivoCronometrado final : public vn::Dispositivo {
  public:
    explicit DispositivoCronometrado(std::unique_ptr<vn::DispositivoPulse> real)
        : real_(std::move(real)) {
        tiempos_.assign(1 << 20, 0.0);
    }
    bool iniciar() override { return real_->iniciar(); }
    bool abrir(const vn::ConfigDispositivo& config, bool duplex) override {
        motor_ = config;
        vn::ConfigDispositivo propia = config;
        propia.retorno = &DispositivoCronometrado::retorno;
        propia.usuario = this;
        return real_->abrir(propia, duplex);
    }
    bool arrancar() override { return real_->arrancar(); }
    void cerrar() override { real_->cerrar(); }

    vn::DispositivoPulse& real() { return *real_; }
    void medir(bool si) { midiendo_.store(si); }
    std::vector<double> tiempos() const {
        const size_t n = std::min(cuenta_.load(), tiempos_.size());
        return {tiempos_.begin(), tiempos_.begin() + static_cast<ptrdiff_t>(n)};
    }
    void olvidar() { cuenta_.store(0); }
    int64_t hilo() const { return hilo_.load(); }

  private:
    static void retorno(void* u, float* salida, const float* entrada, int32_t tramas) {
        auto* d = static_cast<DispositivoCronometrado*>(u);
        if (d->hilo_.load(std::memory_order_relaxed) == 0) d->hilo_.store(vn::id_hilo());
        const auto t0 = reloj::now();
        d->motor_.retorno(d->motor_.usuario, salida, entrada, tramas);
        if (!d->midiendo_.load(std::memory_order_relaxed)) return;
        const size_t i = d->cuenta_.fetch_add(1, std::memory_order_relaxed);
        if (i < d->tiempos_.size())
            d->tiempos_[i] = std::chrono::duration<double, std::milli>(reloj::now() - t0).count();
    }
    std::unique_ptr<vn::DispositivoPulse> real_;
    vn::ConfigDispositivo motor_;
    std::vector<double> tiempos_;
    std::atomic<size_t> cuenta_{0};
    std::atomic<bool> midiendo_{false};
    std::atomic<int64_t> hilo_{0};
};

struct Banco {
    DispositivoCronometrado* disp = nullptr;
    std::unique_ptr<vn::Motor> motor;
    bool listo = false;

    Banco() {
        auto d =
            std::make_unique<DispositivoCronometrado>(std::make_unique<vn::DispositivoPulse>());
        disp = d.get();
        motor = std::make_unique<vn::Motor>(kTasa, false, std::move(d));
        listo = motor->iniciar() && motor->duplex();
    }
    // Three stems through the shifted stage with the formant voice,
    // monitoring, the echo canceller and a take: the engine's heaviest use.
    void cantar() {
        for (int p = 0; p < 3; ++p) {
            motor->cargar_pista(p, pista_opus(p));
            motor->fijar_ganancia(p, 0.7f);
        }
        motor->fijar_tono(3.0f);
        motor->fijar_formantes(true);
        motor->fijar_retorno(0.5f);
        motor->eco(true);
        motor->buscar(0);
        motor->trabajador().toma_iniciar(1, "");
        motor->reproducir();
    }
    void callar() {
        motor->trabajador().toma_parar();
        motor->pausar();
    }
    // The round trip in ms, -1 when the calibration failed.
    double calibrar() {
        if (!motor->calibrar_iniciar()) return -1;
        double l = 0, s = 0;
        int32_t e = 0;
        while ((e = motor->calibrar_estado(&l, &s)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return e == 1 ? l * 1e3 : -1;
    }
    // The process's CPU over `segundos` of the stream running with nothing
    // playing, in percent of one core.
    double cpu_en_reposo(int segundos) {
        auto cpu = [] {
            rusage r{};
            getrusage(RUSAGE_SELF, &r);
            return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                   static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        };
        const double c0 = cpu();
        const auto t0 = reloj::now();
        std::this_thread::sleep_for(std::chrono::seconds(segundos));
        const double pared = std::chrono::duration<double>(reloj::now() - t0).count();
        return 100.0 * (cpu() - c0) / pared;
    }
    void contadores(benchmark::State& state) {
        const vn::Compartido& c = motor->compartido();
        state.counters["realineos"] = static_cast<double>(c.realineos.load());
        state.counters["vaciados"] = static_cast<double>(disp->real().vaciados());
        state.counters["atascos"] = static_cast<double>(c.atascos.load());
        state.counters["tiempo_real"] =
            disp->hilo() != 0 && vn::en_tiempo_real(disp->hilo()) ? 1 : 0;
    }
};

// Calibration, idle CPU, 20 s of burst with the song playing, idle CPU and
// calibration again.
void BM_IdaYVueltaTrasUnaRafaga(benchmark::State& state) {
    Banco b;
    if (!b.listo) {
        state.SkipWithError("no sound server answers");
        return;
    }
    for (auto _ : state) {
        const double antes = b.calibrar();
        const double reposo_antes = b.cpu_en_reposo(10);
        b.cantar();
        Carga(rafaga(20)).esperar();
        b.callar();
        const double reposo_despues = b.cpu_en_reposo(10);
        const double despues = b.calibrar();
        state.counters["antes_ms"] = antes;
        state.counters["despues_ms"] = despues;
        state.counters["diferencia_ms"] = despues - antes;
        state.counters["cpu_reposo_antes_pct"] = reposo_antes;
        state.counters["cpu_reposo_despues_pct"] = reposo_despues;
    }
    b.contadores(state);
}
BENCHMARK(BM_IdaYVueltaTrasUnaRafaga)->Iterations(1)->Unit(benchmark::kSecond);

// Minutes of singing with a 10 s burst at the start of each; the round trip
// calibrated after each burst, against the first one.
void BM_RemojoConRafagas(benchmark::State& state) {
    Banco b;
    if (!b.listo) {
        state.SkipWithError("no sound server answers");
        return;
    }
    const int minutos = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double primera = b.calibrar();
        double peor = 0;
        int fallidas = 0;
        for (int m = 0; m < minutos; ++m) {
            const auto fin = reloj::now() + std::chrono::minutes(1);
            b.cantar();
            Carga(rafaga(10)).esperar();
            b.callar();
            const double l = b.calibrar();
            if (l < 0) {
                ++fallidas;
            } else {
                peor = std::max(peor, std::abs(l - primera));
            }
            std::fprintf(stderr, "minuto %d: ida y vuelta %.2f ms (objetivo %lld tramas)\n", m + 1,
                         l, static_cast<long long>(b.disp->real().objetivo()));
            std::this_thread::sleep_until(fin);
        }
        state.counters["primera_ms"] = primera;
        state.counters["peor_desvio_ms"] = peor;
        state.counters["calibraciones_fallidas"] = fallidas;
    }
    b.contadores(state);
}
BENCHMARK(BM_RemojoConRafagas)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

// The device callback's time per 10 ms period while the engine sings
// (BM_IdaYVueltaTrasUnaRafaga's song) for 20 s under stress-ng --cpu 16.
void BM_RetornoEnElServidorBajoCarga(benchmark::State& state) {
    Banco b;
    if (!b.listo) {
        state.SkipWithError("no sound server answers");
        return;
    }
    for (auto _ : state) {
        b.cantar();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        b.disp->olvidar();
        b.disp->medir(true);
        Carga(rafaga(20)).esperar();
        b.disp->medir(false);
        b.callar();
        const std::vector<double> ms = b.disp->tiempos();
        state.counters["periodos"] = static_cast<double>(ms.size());
        state.counters["p50_ms"] = percentil(ms, 0.5);
        state.counters["p99.9_ms"] = percentil(ms, 0.999);
        state.counters["max_ms"] = percentil(ms, 1.0);
        state.counters["trozos_en_retorno"] =
            static_cast<double>(b.motor->adelanto().hechos_en_retorno());
    }
    b.contadores(state);
}
BENCHMARK(BM_RetornoEnElServidorBajoCarga)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
