// The verified download and the processing program's installation at full
// size over loopback: a 1 GiB file through bajarArchivo (throughput, RSS
// growth, the longest event-loop stall), SHA-256 verification of 1 GiB, and
// a three-part installation of 1 GiB. Files are made once in a temporary
// folder (about 4 GiB of disk while it runs).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <memory>

#include "comun/cliente_http.h"
#include "comun/futuro.h"
#include "comun/resumen_archivo.h"
#include "preparar/bajar_archivo.h"
#include "preparar/componentes.h"
#include "soporte/programa_falso.h"
#include "soporte/servidor_falso.h"
#include "soporte_bancos.h"

namespace {

using namespace velisto::banco;
constexpr qint64 kGiB = 1073741824;

// Random content (repeatable: a fixed seed through openssl's rand is not
// needed, only incompressible bytes).
QString archivoAleatorio(const QString& ruta, qint64 bytes) {
    // A file of the right size is reused, which lets the download and verification benchmarks
    // share one source. A missing or shorter file is written from the start, since the shell's
    // redirection truncates it.
    if (QFileInfo(ruta).size() == bytes) return ruta;
    const std::string orden =
        "head -c " + std::to_string(bytes) + " /dev/urandom > '" + ruta.toStdString() + "'";
    // A failed command gives a null path instead of the file's path.
    if (velisto::prueba::ejecutar(orden) != 0) return {};
    return ruta;
}

QTemporaryDir& carpeta() {
    // One folder serves the whole process: it is created on the first call and removed with its
    // contents at exit, so files outlive the benchmark that made them.
    static QTemporaryDir d(QDir::tempPath() + "/velisto-banco-XXXXXX");
    return d;
}

// Serves the random file, then times bajarArchivo until its future finishes, with the expected
// size and digest handed over. Making the source and computing its digest happen before the loop
// and are not timed.
void BM_Bajar1GiB(benchmark::State& estado) {
    appRed();
    const QString fuente = archivoAleatorio(carpeta().filePath("fuente.bin"), kGiB);
    const QString digest = sha256DeArchivo(fuente);
    velisto::prueba::ServidorFalso servidor(
        nlohmann::ordered_json{{"rutas", {{"/f.bin", {{"archivo", fuente.toStdString()}}}}}});
    const QString destino = carpeta().filePath("destino.bin");
    for (auto _ : estado) {
        // Removing the previous result makes the download start without a destination file; this
        // and the client's construction stay outside the clock.
        QFile::remove(destino);
        ClienteHttp cliente;
        const qint64 antes = rssKiB();
        qint64 pico = antes;
        double parada = 0;
        QElapsedTimer t;
        t.start();
        auto f = bajarArchivo(cliente, QUrl(servidor.url("/f.bin")), destino, kGiB, digest, {});
        correrMidiendo(f, pico, parada);
        // The time is taken before the failure check and the counters, so they add nothing to it.
        const double s = t.nsecsElapsed() / 1e9;
        if (futuro::falloDe(f)) estado.SkipWithError("download failed");
        estado.SetIterationTime(s);
        // Decimal megabytes: 1 GiB is about 1073.7 MB, so a 2 s download reports about 537.
        estado.counters["MB_s"] = kGiB / 1e6 / s;
        estado.counters["rss_crece_MiB"] = (pico - antes) / 1024.0;
        estado.counters["parada_max_ms"] = parada;
    }
}
BENCHMARK(BM_Bajar1GiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Hashes the file directly on this thread, with no event loop, so no application is created. It
// makes the source itself if the download benchmark has not run.
void BM_Verificar1GiB(benchmark::State& estado) {
    const QString fuente = archivoAleatorio(carpeta().filePath("fuente.bin"), kGiB);
    for (auto _ : estado) {
        QElapsedTimer t;
        t.start();
        // Marks the digest as used, so that the compiler cannot drop the work that produces it.
        benchmark::DoNotOptimize(sha256DeArchivo(fuente));
        const double s = t.nsecsElapsed() / 1e9;
        estado.SetIterationTime(s);
        // Each iteration overwrites the counter, so the report shows the last one's rate, while
        // the time is averaged over both.
        estado.counters["GB_s"] = kGiB / 1e9 / s;
    }
}
BENCHMARK(BM_Verificar1GiB)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Packs three tar files, describes them in a manifest with their real sizes and digests, and times
// a full instalar() from the loopback server into an empty folder.
void BM_Instalar3Partes1GiB(benchmark::State& estado) {
    appRed();
    // Three tar parts of about 1/3 GiB each; the first holds the runtime.
    const QString obra = carpeta().filePath("obra");
    QDir().mkpath(obra);
    nlohmann::ordered_json rutas = nlohmann::ordered_json::object();
    nlohmann::ordered_json partes = nlohmann::ordered_json::array();
    for (int i = 0; i < 3; ++i) {
        // The division truncates: each part holds 357,913,941 random bytes, one byte less than 1
        // GiB in total.
        const QString datos =
            archivoAleatorio(QDir(obra).filePath(QStringLiteral("datos%1.bin").arg(i)), kGiB / 3);
        QDir().mkpath(QDir(obra).filePath("arbol/python/bin"));
        const QString tar = QDir(obra).filePath(QStringLiteral("parte%1.tar").arg(i));
        if (!QFileInfo::exists(tar)) {
            // The data is copied into the tree because tar runs from there, which gives the
            // entries short relative names such as datos1.bin.
            QFile::copy(datos, QDir(obra).filePath(QStringLiteral("arbol/datos%1.bin").arg(i)));
            if (i == 0)
                velisto::prueba::escribirBytes(QDir(obra).filePath("arbol/python/bin/python3"),
                                               "x");
            // Part 0 packs the python folder and datos0.bin; parts 1 and 2 pack only their own
            // data file. The tar path is absolute, so it still holds after the cd.
            const std::string orden =
                "cd '" + QDir(obra).filePath("arbol").toStdString() + "' && bsdtar -cf '" +
                tar.toStdString() + "' " +
                (i == 0 ? "python datos0.bin" : "datos" + std::to_string(i) + ".bin");
            velisto::prueba::ejecutar(orden);
        }
        const std::string nombre = "parte" + std::to_string(i) + ".tar";
        rutas["/p/" + nombre] = {{"archivo", tar.toStdString()}};
        // The url is a bare name: relative to /p/procesado.json, parte1.tar becomes /p/parte1.tar,
        // the route added above. Size and digest come from the finished tar, which is larger than
        // its data because of the headers.
        partes.push_back({{"nombre", nombre},
                          {"url", nombre},
                          {"sha256", sha256DeArchivo(tar).toStdString()},
                          {"bytes", QFileInfo(tar).size()}});
    }
    rutas["/p/procesado.json"] = {{"json",
                                   {{"formato", "velisto-procesado"},
                                    {"version", "2.0"},
                                    {"bytes_instalado", kGiB},
                                    {"partes", partes}}}};
    velisto::prueba::ServidorFalso servidor(nlohmann::ordered_json{{"rutas", rutas}});
    qputenv("VELISTO_URL_PROCESADO", servidor.url("/p/procesado.json").toUtf8());
    for (auto _ : estado) {
        const QString local = carpeta().filePath("local");
        // Clears the previous installation before the clock starts, so nothing already installed
        // can shorten the run.
        velisto::prueba::ejecutar("rm -rf '" + local.toStdString() + "'");
        Componentes c(local);
        // Needed only as an argument of correrMidiendo; this benchmark reports the stall but not
        // the memory.
        qint64 pico = 0;
        double parada = 0;
        QElapsedTimer t;
        t.start();
        auto f = c.instalar([](const AvanceInstalacion&) {});
        correrMidiendo(f, pico, parada);
        const double s = t.nsecsElapsed() / 1e9;
        if (futuro::falloDe(f)) estado.SkipWithError("installation failed");
        estado.SetIterationTime(s);
        estado.counters["parada_max_ms"] = parada;
    }
}
BENCHMARK(BM_Instalar3Partes1GiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The generated main creates no Qt application, so the benchmarks that run an event loop call
// appRed() themselves.
BENCHMARK_MAIN();
