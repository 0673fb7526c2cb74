// Start-up to the first frame, and shut-down with the engine running, of a
// whole process (the program's start-up sequence on the offscreen platform
// and the core's null audio device).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

void BM_ArranqueYCierre(benchmark::State& estado) {
    QTemporaryDir datos;
    double primer = 0, cierre = 0;
    for (auto _ : estado) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("APPDATA"), datos.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELISTO_BANCO_ARRANQUE), {});
        if (!p.waitForFinished(30000)) {
            estado.SkipWithError("the start-up process did not finish");
            return;
        }
        for (const QByteArray& linea : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> partes = linea.split(' ');
            if (partes.size() != 2) continue;
            if (partes[0] == "primer_cuadro_ms") primer += partes[1].toDouble();
            if (partes[0] == "cierre_ms") cierre += partes[1].toDouble();
        }
    }
    estado.counters["primer_cuadro_ms"] =
        benchmark::Counter(primer, benchmark::Counter::kAvgIterations);
    estado.counters["cierre_ms"] = benchmark::Counter(cierre, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ArranqueYCierre)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
