// The local processing service's client and supervisor against the fake
// service over loopback: a 500 MB upload (RSS growth: the file is streamed,
// never held), the download and import of a 10 MB package once the job is
// finished, and the capture of a child that prints 50 MB while starting
// (CPU time of this process).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>

#include "comun/futuro.h"
#include "paquete/biblioteca.h"
#include "servicio/procesador.h"
#include "soporte/fixtures.h"
#include "soporte/servicio_falso.h"
#include "soporte_bancos.h"

namespace {

using namespace velisto::banco;
using Json = nlohmann::ordered_json;
using velisto::prueba::ProgramaFalso;

// User plus system time of all the threads of this process, in seconds; children are not included.
// For example, 1 s and 500,000 us of user time with 250,000 us of system time give 1.75.
double cpuS() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

QTemporaryDir& carpeta() {
    static QTemporaryDir d(QDir::tempPath() + "/velisto-banco-servicio-XXXXXX");
    return d;
}

OpcionesProcesador opciones() {
    OpcionesProcesador o;
    o.puerto = 0;
    o.pausa = std::chrono::milliseconds(20);
    return o;
}

// Builds a route's answer describing a job. Only the id and the state vary; progress and package
// are the same for whichever state is asked for.
Json estado(const std::string& id, const std::string& e) {
    return {{"json", {{"id", id}, {"estado", e}, {"progreso", 1}, {"paquete", "p"}}}};
}

// Starts the supervisor once, outside the clock, then times each upload until its future finishes
// while a timer samples this process's memory.
void Subida500MB(benchmark::State& state) {
    appRed();
    const QString audio = carpeta().filePath("audio.bin");
    // Compares the exact size, so a partial file is made again. The figure must match the one
    // given to SetBytesProcessed below.
    if (QFileInfo(audio).size() != 500000000)
        velisto::prueba::ejecutar("head -c 500000000 /dev/zero > '" + audio.toStdString() + "'");
    ProgramaFalso prog(Json{
        {"rutas",
         {{"/v1/estado", {{"json", Json::object()}}}, {"/v1/trabajos", estado("t", "en_cola")}}}});
    Procesador p(carpeta().filePath("datos"), prog.carpeta(), "/m", opciones());
    if (!esperar(p.arrancar())) return state.SkipWithError("the fake service did not start");
    qint64 crecimiento = 0;
    for (auto _ : state) {
        const qint64 antes = rssKiB();
        qint64 maximo = antes;
        QTimer muestra;
        // The samples are taken on this thread, so they depend on esperar() running the event loop
        // during the upload; a block of the loop also delays them.
        QObject::connect(&muestra, &QTimer::timeout, [&] { maximo = std::max(maximo, rssKiB()); });
        muestra.start(10);
        QElapsedTimer t;
        t.start();
        // esperar() gives false on a failure and also after its default limit of 600,000 ms, ten
        // minutes.
        if (!esperar(p.subir(audio, "T", std::nullopt, std::nullopt)))
            return state.SkipWithError("upload failed");
        state.SetIterationTime(t.elapsed() / 1000.0);
        // Keeps the worst growth of the iterations, each against its own baseline.
        crecimiento = std::max(crecimiento, maximo - antes);
    }
    state.counters["rss_crecimiento_MiB"] = crecimiento / 1024.0;
    // The total over all iterations, 1,000,000,000 bytes for two, from which the library derives
    // the rate.
    state.SetBytesProcessed(state.iterations() * 500000000LL);
    // Runs the loop until the stop has finished, before the supervisor and the fake program are
    // destroyed.
    esperar(p.parar());
}
BENCHMARK(Subida500MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// A generated song package padded with a stored 10 MB entry (extracted too).
QString paquete10MB() {
    const QString ruta = carpeta().filePath("p.velisto");
    if (QFile::exists(ruta)) return ruta;
    const std::string base = velisto::prueba::fixture(
        "banco-servicio.velisto",
        "python3 '" VELISTO_FUENTES "/scripts/hacer_paquete.py' --id p --titulo 'Luna' {}");
    // Works on a copy, so the shared fixture stays as generated. Mode 'a' appends the padding
    // beside the song's own entries, and ZIP_STORED keeps its 10,000,000 random bytes
    // uncompressed.
    const std::string orden = "cp '" + base + "' '" + ruta.toStdString() +
                              "' && python3 -c \"import zipfile,os; z=zipfile.ZipFile('" +
                              ruta.toStdString() +
                              "','a',zipfile.ZIP_STORED); z.writestr('relleno.bin', os.urandom(" +
                              std::to_string(10 * 1000 * 1000) + ")); z.close()\"";
    velisto::prueba::ejecutar(orden);
    return ruta;
}

// Times the download and the import as one figure. The server's start and the package's creation
// come before the loop.
void DescargaEImportacion10MB(benchmark::State& state) {
    appRed();
    const QString pkg = paquete10MB();
    ProgramaFalso prog(Json{{"rutas",
                             {{"/v1/estado", {{"json", Json::object()}}},
                              {"/v1/paquetes/p.velisto", {{"archivo", pkg.toStdString()}}},
                              {"/v1/paquetes/p", {{"cuerpo", ""}}}}}});
    Procesador p(carpeta().filePath("datos"), prog.carpeta(), "/m", opciones());
    if (!esperar(p.arrancar())) return state.SkipWithError("the fake service did not start");
    Biblioteca biblioteca(carpeta().filePath("biblioteca"));
    // Numbers the download folders, bajada0 to bajada4 over the five iterations, so no download
    // meets an earlier one's file.
    int n = 0;
    for (auto _ : state) {
        // From the finished state on: download into a fresh folder, import.
        const QString destino = carpeta().filePath(QStringLiteral("bajada%1").arg(n++));
        QDir().mkpath(destino);
        QElapsedTimer t;
        t.start();
        QFuture<QString> f = p.descargar("p", destino);
        // The wait must succeed before result() is read below, because a failed future would throw
        // there.
        if (!esperar(f)) return state.SkipWithError("download failed");
        // Called directly on this thread, so the whole call falls inside the measured time. The
        // library is the same one in every iteration.
        biblioteca.importar(f.result());
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    state.counters["paquete_MB"] = QFileInfo(pkg).size() / 1e6;
    esperar(p.parar());
}
BENCHMARK(DescargaEImportacion10MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Here the start itself is measured, so each iteration builds a new supervisor and starts a child
// that prints 50 MB.
void Captura50MB(benchmark::State& state) {
    appRed();
    ProgramaFalso prog(Json{{"arranque", {{"imprimir_mb", 50}}},
                            {"rutas", {{"/v1/estado", {{"json", Json::object()}}}}}});
    for (auto _ : state) {
        Procesador p(carpeta().filePath("datos"), prog.carpeta(), "/m", opciones());
        const double antes = cpuS();
        QElapsedTimer t;
        t.start();
        if (!esperar(p.arrancar())) return state.SkipWithError("the start failed");
        state.SetIterationTime(t.elapsed() / 1000.0);
        // Read before the stop, so stopping costs nothing here. The child's own printing is
        // excluded too; what remains is the work of this process, including running the event
        // loop.
        state.counters["cpu_s"] = cpuS() - antes;
        state.counters["salida_caracteres"] = p.salida().size();
        // The stop is awaited so that this run has ended before the next iteration starts another
        // supervisor on the same data folder.
        esperar(p.parar());
    }
}
BENCHMARK(Captura50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
