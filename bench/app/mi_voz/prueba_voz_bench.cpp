// One tick of the voice test with a full four-second buffer: reading a
// 50 ms batch (five frames at the engine's 10 ms spacing), dropping the old
// frames and taking the live note; and the held-note search over the buffer
// that "Listo" runs. Target: a tick under 0.2 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "l10n/idioma.h"
#include "pantallas/mi_voz/nota_voz.h"
#include "pantallas/mi_voz/prueba_voz.h"
#include "soporte_bancos.h"

namespace {

// An engine that hands out five new voiced frames per read and nothing else.
class MotorTramas : public velisto::banco::MotorQuieto {
  public:
    double t = 0;
    std::vector<Trama> leerTramas() override {
        std::vector<Trama> r(5);
        for (Trama& x : r) {
            x.tiempo = t;
            x.midi = 52.0 + 0.01 * (static_cast<int>(t * 100) % 3);
            x.sonora = true;
            t += 0.01;
        }
        return r;
    }
};

void BM_TicPruebaVoz(benchmark::State& state) {
    MotorTramas m;
    PruebaVoz p;
    p.empezar(m);
    for (int i = 0; i < 100; ++i) p.leer(m);  // four seconds and more
    for (auto _ : state) benchmark::DoNotOptimize(p.leer(m));
    state.counters["tramas"] = static_cast<double>(p.tramas().size());
}
BENCHMARK(BM_TicPruebaVoz)->Unit(benchmark::kMicrosecond);

void BM_NotaSostenida4s(benchmark::State& state) {
    MotorTramas m;
    std::vector<Trama> buffer;
    for (int i = 0; i < 80; ++i) {
        auto lote = m.leerTramas();
        buffer.insert(buffer.end(), lote.begin(), lote.end());
    }
    for (auto _ : state) benchmark::DoNotOptimize(notaSostenida(buffer));
}
BENCHMARK(BM_NotaSostenida4s)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    l10n::ponerIdioma(QStringLiteral("es"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
