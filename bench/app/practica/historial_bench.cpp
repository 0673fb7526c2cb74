// The attempt history at scale, beside a library of 2000 songs: reading a
// history of 1k, 10k and 100k attempts, adding one attempt (what the
// interface thread spends), and building the library screen's model with
// that history, with and without listing the song folders.
// Runs offscreen: QT_QPA_PLATFORM=offscreen unless already set.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <memory>

#include "comun/archivo_json.h"
#include "entorno.h"
#include "pantallas/biblioteca/modelo_biblioteca.h"
#include "practica/historial.h"
#include "soporte_bancos.h"

namespace {

constexpr int kCanciones = 2000;

QString idCancion(int i) {
    return QStringLiteral("cancion%1").arg(i % kCanciones, 4, 10, QLatin1Char('0'));
}

// Attempt `i` of a history: songs in turn, one or two a day over the years,
// a mix of modes, speeds and difficulties, a take file on most.
Intento intentoNumero(int i) {
    Intento a;
    a.cancion = idCancion(i * 7);
    a.titulo = QStringLiteral("Canción %1").arg(i % kCanciones);
    a.fecha = desdeLocal(2020, 1, 1, 12) + std::chrono::hours(13 * i);
    a.total = (i * 37) % 10000;
    a.dificultad = i % 3;
    a.afinacion = (i % 100) / 100.0;
    a.ritmo = (i % 90) / 90.0;
    a.notasLargas = (i % 80) / 80.0;
    a.tono = (i % 5) - 2;
    a.tempo = i % 10 == 0 ? 0.8 : 1.0;
    if (i % 4) a.toma = QStringLiteral("2026%1_120000.wav").arg(i, 6, 10, QLatin1Char('0'));
    a.modo = i % 20 == 0 ? Modo::duo : Modo::solo;
    for (int f = 0; f < 24; ++f) a.estrellas.push_back((i + f) % 6);
    if (a.modo == Modo::duo)
        a.cantantes = {{QStringLiteral("Ana"), 70}, {QStringLiteral("Luis"), 64}};
    return a;
}

// A data folder with 2000 song folders (manifests only) and a history file
// of `n` attempts, written in the file's own form.
struct Datos {
    QTemporaryDir carpeta;
    std::unique_ptr<Entorno> entorno;
    std::vector<Cancion> canciones;
    QString ruta;

    explicit Datos(int n) {
        qputenv("APPDATA", (carpeta.path() + "/roaming").toUtf8());
        qputenv("LOCALAPPDATA", (carpeta.path() + "/local").toUtf8());
        entorno = std::make_unique<Entorno>();
        const QString dir = entorno->biblioteca().carpetaCanciones();
        for (int i = 0; i < kCanciones; ++i) {
            velisto::banco::escribirManifiesto(
                dir + "/" + idCancion(i), idCancion(i),
                QStringLiteral("Canción %1").arg((i * 7919) % kCanciones),
                QStringLiteral("Intérprete %1").arg(i % 97), 120 + i % 180);
        }
        canciones = entorno->canciones();
        ruta = entorno->carpetaDatos() + "/historial.json";
        Json intentos = Json::array();
        for (int i = 0; i < n; ++i) intentos.push_back(intentoNumero(i).json());
        Json logros = Json::object();
        for (const char* id : {"primera", "repertorio", "bronce", "plata", "oro", "perfecta",
                               "mejora", "racha3", "duo"})
            logros[id] = "2020-01-02T10:00:00.000Z";
        Json tonos = Json::object();
        for (int i = 0; i < kCanciones; i += 3) tonos[idCancion(i).toStdString()] = i % 13 - 6;
        escribirJson(ruta,
                     Json{{"intentos", std::move(intentos)},
                          {"pasadas_practica", 7},
                          {"logros", std::move(logros)},
                          {"tonos", std::move(tonos)}},
                     -1);
    }
};

Datos& datos(int n) {
    static std::map<int, std::unique_ptr<Datos>> todos;
    auto& d = todos[n];
    if (!d) d = std::make_unique<Datos>(n);
    return *d;
}

const std::vector<int> kTamanos = {1000, 10000, 100000};

void tamanos(benchmark::internal::Benchmark* b) {
    for (int n : kTamanos) b->Arg(n);
}

// Opening the history: the whole file read and every attempt taken in.
void cargar(benchmark::State& s) {
    Datos& d = datos(static_cast<int>(s.range(0)));
    for (auto _ : s) {
        Historial h(d.ruta);
        benchmark::DoNotOptimize(h.intentos().data());
        if (h.intentos().size() != static_cast<size_t>(s.range(0))) {
            s.SkipWithError("the history did not read whole");
            break;
        }
    }
}
BENCHMARK(cargar)->Apply(tamanos)->Unit(benchmark::kMillisecond);

// One attempt added as the end of a take adds it, achievements checked: the
// time the call keeps the interface thread.
void anadir(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    Datos& d = datos(n);
    Historial h(d.ruta);
    int i = n;
    std::vector<double> ms;
    for (auto _ : s) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(h.anadir(intentoNumero(i++), std::nullopt));
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    velisto::banco::informarMs(s, ms);
    h.esperarDisco();  // outside the timed loop
}
BENCHMARK(anadir)->Apply(tamanos)->Unit(benchmark::kMillisecond)->Iterations(20);

// One attempt added and waited for until the writer's thread has put the
// whole file on disk (temporary file, flush to disk, rename): how far the
// file lags behind the memory.
void anadirHastaElDisco(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    Datos& d = datos(n);
    Historial h(d.ruta);
    h.guardar();
    h.esperarDisco();  // the writer's first pass encodes every attempt read
    int i = n;
    for (auto _ : s) {
        h.anadir(intentoNumero(i++), std::nullopt);
        h.esperarDisco();
    }
}
BENCHMARK(anadirHastaElDisco)->Apply(tamanos)->Unit(benchmark::kMillisecond)->Iterations(10);

// The library screen's model over the 2000 songs already listed: each card's
// best total and medal, the streak and the featured song.
void modelo(benchmark::State& s) {
    Datos& d = datos(static_cast<int>(s.range(0)));
    Historial h(d.ruta);
    for (auto _ : s) {
        ModeloBiblioteca m(d.canciones, &h, QString());
        benchmark::DoNotOptimize(m.todas().data());
    }
}
BENCHMARK(modelo)->Apply(tamanos)->Unit(benchmark::kMillisecond);

// The same with the listing of the song folders, as a rebuild of the library
// screen makes it.
void listarYModelo(benchmark::State& s) {
    Datos& d = datos(static_cast<int>(s.range(0)));
    Historial h(d.ruta);
    for (auto _ : s) {
        ModeloBiblioteca m(d.entorno->canciones(), &h, QString());
        benchmark::DoNotOptimize(m.todas().data());
    }
}
BENCHMARK(listarYModelo)->Apply(tamanos)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return velisto::banco::mainPantallas(argc, argv);
}
