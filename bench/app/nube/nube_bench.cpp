// The cloud client's upload of a 200 MB audio file to the loopback server
// (RSS growth: the file is streamed, never held), the validation of a
// 200-line song's translation cache, and the lyrics view's per-frame content
// with and without both extra lines (answered from memory).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "comun/escritura_atomica.h"
#include "comun/futuro.h"
#include "nube/info_nube.h"
#include "nube/nube.h"
#include "nube/traduccion.h"
#include "pantallas/cantar/traduccion_cantar.h"
#include "pantallas/cantar/vista_letra.h"
#include "paquete/biblioteca.h"
#include "soporte/paquete_prueba.h"
#include "soporte/servidor_falso.h"
#include "soporte_bancos.h"

namespace {

using namespace velisto::banco;
using velisto::prueba::ServidorFalso;

// One temporary folder shared by these benchmarks and removed at exit. Cancion200's constructor
// calls this, so the folder is finished first and therefore destroyed after the static song that
// lives in it.
QTemporaryDir& carpeta() {
    static QTemporaryDir d;
    return d;
}

// The demo song with 200 lyric lines of its own and a matching cache.
struct Cancion200 {
    std::optional<Cancion> cancion;
    Letra letra;
    Cancion200() {
        Biblioteca b(carpeta().filePath("biblioteca"));
        cancion = b.importar(QString::fromStdString(velisto::prueba::paqueteDemo()));
        letra = cancion->letra();
        // A copy, not a reference, because the next line clears the list it comes from. The demo
        // song must have at least one line.
        const Linea modelo = letra.lineas.front();
        letra.lineas.clear();
        Traduccion t;
        t.origen = "es";
        // Taken from the program's own setting instead of a fixed code, so the cache matches the
        // language in use on the machine that runs this.
        t.destino = Traduccion::idiomaUsuario();
        for (int i = 0; i < 200; ++i) {
            Linea l = modelo;
            // Line i runs from 3i to 3i + 2.5 s, so the last one ends at 599.5 s. Whatever else a
            // line holds stays as in the demo line.
            l.inicio = i * 3.0;
            l.fin = i * 3.0 + 2.5;
            l.texto = QStringLiteral("línea número %1 de la canción que se canta").arg(i);
            letra.lineas.push_back(l);
            // The cache carries the source texts in the same order as the lyrics, one translation
            // pair for each. Change a text in only one of the two lists and they no longer match.
            t.textos.push_back(l.texto);
            t.lineas.push_back({QStringLiteral("translated line %1").arg(i),
                                QStringLiteral("pronounced line %1").arg(i)});
        }
        InfoNube{QStringLiteral("J1")}.guardar(*cancion);
        escribirAtomicamente(cancion->ruta("traduccion.json"),
                             QByteArray::fromStdString(t.toJson().dump()));
    }
};

Cancion200& cancion200() {
    static Cancion200 c;
    return c;
}

void BM_SubidaDe200MB(benchmark::State& estado) {
    appRed();
    const QString audio = carpeta().filePath("audio.bin");
    {
        // The inner scope closes the file before the upload opens it. Resizing sets the length
        // without writing 200 MB from here.
        QFile f(audio);
        f.open(QIODevice::WriteOnly);
        f.resize(200LL * 1024 * 1024);
    }
    ServidorFalso s(nlohmann::ordered_json{{"rutas", {{"/subir", {{"estado", 200}}}}}});
    Nube n(s.url(), carpeta().filePath("datos"));
    SubidaNube subida;
    subida.url = QUrl(s.url("/subir"));
    qint64 crecimiento = 0;
    for (auto _ : estado) {
        const qint64 antes = kibProceso("VmRSS:");
        // Starting the peak at the baseline keeps the growth at zero or more, even if no progress
        // call arrives.
        qint64 pico = antes;
        // Memory is sampled only when the upload reports progress, so a rise that comes and goes
        // between two reports is not seen.
        auto f = n._subir(audio, QFileInfo(audio).size(), subida,
                          [&](qint64, qint64) { pico = std::max(pico, kibProceso("VmRSS:")); });
        if (!esperar(f)) estado.SkipWithError("upload failed");
        crecimiento = std::max(crecimiento, pico - antes);
    }
    // kibProceso counts in KiB, so a growth of 3072 is reported as 3 MiB. The figure is the
    // largest of the iterations, not their mean.
    estado.counters["rss_crecimiento_MiB"] = static_cast<double>(crecimiento) / 1024.0;
}
BENCHMARK(BM_SubidaDe200MB)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ValidarCache200Lineas(benchmark::State& estado) {
    appRed();
    // Fetched before the loop, so that importing the song and writing its cache are not timed.
    Cancion200& c = cancion200();
    for (auto _ : estado) {
        auto t = Traduccion::guardada(*c.cancion, c.letra);
        if (!t) estado.SkipWithError("cache not valid");
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_ValidarCache200Lineas)->Unit(benchmark::kMicrosecond);

// One frame's lyrics content, with no source, and with both extra lines on.
void BM_ContenidoLetraPorTrama(benchmark::State& estado) {
    appRed();
    Cancion200& c = cancion200();
    // The function that would supply the cloud client aborts the program, so a run that completes
    // has shown that the translation came from the saved cache.
    TraduccionCantar trad(*c.cancion, true, [] -> Nube& { std::abort(); });
    VistaLetra::ExtraLinea extra;
    if (estado.range(0)) {
        trad.iniciar(c.letra);
        // The first argument picks which of the two extra lines to switch on. Both are needed, and
        // the size check below stops the benchmark from timing a view without them.
        trad.cambiar(false, true, c.letra);
        trad.cambiar(true, true, c.letra);
        if (trad.extraLinea(0).size() != 2) estado.SkipWithError("no extra lines");
        // Refers to trad, which is declared earlier and so outlives it. For argument 0, extra
        // stays empty.
        extra = [&trad](int i) { return trad.extraLinea(i); };
    }
    double pos = 0;
    for (auto _ : estado) {
        pos = pos > 590 ? 0 : pos + 1.0 / 60;
        auto contenido = VistaLetra::contenido(c.letra, pos, nullptr, extra);
        benchmark::DoNotOptimize(contenido);
    }
}
BENCHMARK(BM_ContenidoLetraPorTrama)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
