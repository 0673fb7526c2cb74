// How late the complete-the-lyrics stretch stops after its line has begun,
// through the quiz screen on the real core's null device. The screen checks
// the engine's position every 50 ms, so on an idle machine the stop comes
// within one check and one device period of the line; a busy machine holds
// the check back, which shows here and not in the screen's test.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <vector>

#include "pantallas/juegos/pantalla_juegos.h"
#include "soporte/ajustes_ventana.h"
#include "soporte_bancos.h"

namespace {

using velisto::prueba::VentanaPrueba;

// A 40-second song of the package maker, four lines.
QString paquete(const std::string& id) {
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    return QString::fromStdString(velisto::prueba::fixture(
        "banco_juegos/" + id + ".velisto",
        "python3 '" + script + "' {} --id '" + id + "' --lineas 4 --duracion 40"));
}

void pulsar(QWidget* p, const char* nombre) {
    if (auto* b = p->findChild<QAbstractButton*>(QLatin1String(nombre))) b->click();
    QCoreApplication::processEvents();
}

}  // namespace

static void BM_TrozoLetraParaTrasSuLinea(benchmark::State& estado) {
    const QString a = paquete("a"), b = paquete("b");
    std::vector<double> ms;
    unsigned semilla = 1;
    for (auto _ : estado) {
        VentanaPrueba v("banco_juegos_parada");
        v.entorno->biblioteca().importar(a);
        v.entorno->biblioteca().importar(b);
        auto* p = new PantallaJuegos;
        p->fijarSemilla(semilla++);
        v.empujar(p);
        pulsar(p, "juegoLetra");
        pulsar(p, "empezar");
        if (!p->preguntaLetra() || !p->tocando()) {
            estado.SkipWithError("the stretch did not play");
            return;
        }
        const double hasta = p->preguntaLetra()->linea.inicio;
        if (!velisto::prueba::esperarHasta([&] { return !p->tocando(); }, 20000)) {
            estado.SkipWithError("the stretch did not stop");
            return;
        }
        ms.push_back((v.entorno->nucleo().posicion() - hasta) * 1000);
    }
    // Past the line's start when the song stopped, in ms.
    velisto::banco::informarMs(estado, ms);
    estado.counters["peor_ms"] = ms.empty() ? 0 : ms.back();
}
BENCHMARK(BM_TrozoLetraParaTrasSuLinea)->Iterations(10)->Unit(benchmark::kMillisecond);

// The window helper makes the application (offscreen) on first use.
BENCHMARK_MAIN();
