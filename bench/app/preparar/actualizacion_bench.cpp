// An update check against two loopback manifests (the application's and the
// processing program's), and one upload pass of a 60 MB song to a loopback
// collection service (RSS growth, the longest event-loop stall).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "comun/futuro.h"
#include "nube/subida_temas.h"
#include "paquete/biblioteca.h"
#include "preparar/actualizaciones.h"
#include "preparar/componentes.h"
#include "soporte/servidor_falso.h"
#include "soporte_bancos.h"

namespace {

using namespace velisto::banco;
using Json = nlohmann::ordered_json;

// Puts version 1.0 of the processing program on disk, serves one manifest for it and one for the
// application, and times comprobar() from the call until its future finishes. An iteration passes
// only if the result carries news of both.
void BM_ComprobarDosManifiestos(benchmark::State& estado) {
    appRed();
    QTemporaryDir local;
    QDir().mkpath(local.filePath("procesado"));
    // The installed version is 1.0 and the manifest below offers 2.0, so the check has something
    // newer to find.
    QFile v(local.filePath("procesado/version.txt"));
    v.open(QIODevice::WriteOnly);
    v.write("1.0");
    v.close();
    const Json appJson = {
        {"formato", "velisto-actualizaciones"},
        {"app", {{"version", "1.0.3"}, {"url", "i.exe"}, {"sha256", "00"}, {"bytes", 1}}}};
    const Json procJson = {{"formato", "velisto-procesado"},
                           {"version", "2.0"},
                           {"bytes_instalado", 1},
                           {"partes", Json::array()}};
    Json rutas = Json::object();
    rutas["/a.json"] = {{"json", appJson}};
    rutas["/p.json"] = {{"json", procJson}};
    velisto::prueba::ServidorFalso s(Json{{"rutas", rutas}});
    // The addresses come from the running server, so they can be set only after it is constructed;
    // they are in place before Componentes and Actualizaciones exist.
    qputenv("VELISTO_URL_ACTUALIZACIONES", s.url("/a.json").toUtf8());
    qputenv("VELISTO_URL_PROCESADO", s.url("/p.json").toUtf8());
    Componentes c(local.path());
    Actualizaciones act(c);
    for (auto _ : estado) {
        QElapsedTimer t;
        t.start();
        // The loop below keeps processing this thread's events while it polls the future; without
        // WaitForMoreEvents it does not sleep, so no idle wait is added to the time.
        auto f = act.comprobar();
        while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        estado.SetIterationTime(t.nsecsElapsed() / 1e9);
        // The failure is tested first because result() on a failed future would throw; the short
        // circuit keeps it from being called.
        if (futuro::falloDe(f) || !f.result().app || !f.result().manifiesto)
            estado.SkipWithError("no news");
    }
}
BENCHMARK(BM_ComprobarDosManifiestos)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Builds a song folder by hand, queues that song and times one vaciar() pass through the service's
// three routes: ask for upload addresses, put the file, confirm.
void BM_Subir60MB(benchmark::State& estado) {
    appRed();
    QTemporaryDir datos;
    Biblioteca biblioteca(datos.path());
    const QString carpeta = QDir(biblioteca.carpetaCanciones()).filePath("grande");
    QDir().mkpath(carpeta);
    {
        // The inner scope closes both files, so their contents are on disk before an upload reads
        // them.
        QFile m(carpeta + "/manifest.json");
        m.open(QIODevice::WriteOnly);
        m.write(
            R"({"formato":"velisto-paquete","version_formato":1,"id":"grande","titulo":"Grande",)"
            R"("duracion_s":200.0,"pistas":{"instrumental":"instrumental.opus","voz":"voz.opus","coros":null},)"
            R"("sha256":{"instrumental.opus":"00"}})");
        QFile i(carpeta + "/instrumental.opus");
        i.open(QIODevice::WriteOnly);
        // Growing the empty file gives 60,000,000 zero bytes without holding them in this process,
        // which would distort the RSS baseline.
        i.resize(60 * 1000 * 1000);
    }
    velisto::prueba::ServidorFalso s(
        Json{{"rutas",
              {{"/v1/temas/subir",
                {{"json",
                  {{"subir", Json::array({{{"nombre", "instrumental.opus"},
                                           {"url", "http://127.0.0.1:{puerto}/put"},
                                           {"cabeceras", Json::object()}}})}}}}},
               {"/put", {{"estado", 200}}},
               {"/v1/temas/confirmar", {{"json", {{"pendientes", Json::array()}}}}}}}});
    for (auto _ : estado) {
        SubidaTemas subidas(biblioteca, s.url(), [] { return true; });
        // Opening with WriteOnly truncates the queue file, so a pass starts with just this song
        // whatever was there before. The key is the song's id and folder name.
        QFile cola(datos.filePath("subidas.json"));
        cola.open(QIODevice::WriteOnly);
        cola.write(R"({"grande":0})");
        cola.close();
        const qint64 antes = rssKiB();
        qint64 pico = antes;
        double parada = 0;
        QElapsedTimer t;
        t.start();
        // The stall is the longest gap between 5 ms ticks, so an unblocked loop still reports
        // about 5, and a 40 ms block reports at least about 40.
        correrMidiendo(subidas.vaciar(), pico, parada);
        estado.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (!subidas.pendientes().isEmpty()) estado.SkipWithError("not uploaded");
        // RSS is read in KiB, so a rise of 2048 gives 2.0 here. The peak starts at the baseline,
        // so the growth cannot be negative.
        estado.counters["rss_crece_MiB"] = (pico - antes) / 1024.0;
        estado.counters["parada_max_ms"] = parada;
    }
}
BENCHMARK(BM_Subir60MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
