// The singing screen's per-frame step and the clip cut.
//   banco_app_cantar_bench --benchmark_filter=Tick   (p99 of one frame, ms)
//   banco_app_cantar_bench --benchmark_filter=Recortar
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "comun/archivo_json.h"
#include "nucleo/motor_nucleo.h"
#include "pantallas/cantar/estado_cantar.h"
#include "practica/historial.h"
#include "practica/recortar_wav.h"
#include "soporte_bancos.h"

namespace {

// An engine that plays at one frame per displayed frame of 1/60 s and hands
// out the pitch frames of that time (100 per second), with a take running.
class MotorNulo : public velisto::banco::MotorQuieto {
  public:
    double pos = 0;
    // Time of the next pitch frame to hand out. buscar() leaves it alone, so code that moves pos
    // back must move this too, or no frames come until pos passes it again.
    double siguiente = 0;
    bool reproduciendo() const override { return true; }
    void buscar(double s) override { pos = s; }
    double posicion() const override { return pos; }
    double duracion() const override { return 600; }
    bool tomaActiva() const override { return true; }
    std::vector<Trama> leerTramas() override {
        // Reading is what advances the clock, so the song time covered depends on the number of
        // reads and not on how fast the machine is.
        pos += 1.0 / 60;
        std::vector<Trama> r;
        // The first read reaches 0.0167 s and gives the frames at 0 and 0.01 s, leaving siguiente
        // at 0.02. The last value of each frame counts half seconds, the spacing of the notes in
        // cancionGrande(): 12.3 s gives 24.
        for (; siguiente <= pos; siguiente += 0.01)
            r.push_back(Trama{siguiente, 60, true, true, static_cast<int>(siguiente / 0.5) % 1000});
        return r;
    }
    Resultado resultado(int) override {
        Resultado r;
        r.total = 5000;
        return r;
    }
};

QString carpeta() {
    // The folder is made at the first call and shared by the benchmarks; it is removed when the
    // process ends.
    static QTemporaryDir d;
    return d.path();
}

// A song of 1000 notes of 0.5 s and 100 phrases.
Cancion cancionGrande() {
    const QString c = carpeta() + "/canciones/grande";
    QDir().mkpath(c);
    Json notas = Json::array();
    // Notes leave a gap of 0.05 s and climb through 55 to 66 over and over: note 13 runs from 6.5
    // to 6.95 s at 56.
    for (int i = 0; i < 1000; ++i)
        notas.push_back({{"inicio", i * 0.5},
                         {"fin", i * 0.5 + 0.45},
                         {"midi", 55 + i % 12},
                         {"confianza", 0.9},
                         {"dorada", false}});
    Json frases = Json::array();
    // Phrase i starts together with note 10i, so phrase 3 runs from 15 to 19.5 s.
    for (int i = 0; i < 100; ++i) frases.push_back({{"inicio", i * 5.0}, {"fin", i * 5.0 + 4.5}});
    escribirJson(c + "/melodia.json",
                 Json{{"curva", {{"inicio", 0}, {"paso", 0.01}, {"cents", Json::array()}}},
                      {"afinacion_cents", 0},
                      {"notas", notas},
                      {"frases", frases}},
                 -1);
    escribirJson(
        c + "/letra.json",
        Json{{"idioma", "es"}, {"modelo", "x"}, {"editado", false}, {"lineas", Json::array()}}, -1);
    // The two tracks are only named here; this function writes no audio.
    escribirJson(c + "/manifest.json",
                 Json{{"formato", "velisto-paquete"},
                      {"version_formato", 1},
                      {"id", "grande"},
                      {"titulo", "Grande"},
                      {"duracion_s", 600.0},
                      {"pistas", {{"instrumental", "instrumental.opus"}, {"voz", "voz.opus"}}},
                      {"sha256", Json::object()}},
                 2);
    return Cancion::abrir(c);
}

void BM_Tick(benchmark::State& estado) {
    MotorNulo m;
    Ajustes ajustes;
    ajustes.salvavidas = true;
    Historial hist(carpeta() + "/historial.json");
    EntornoCantar ec;
    ec.latencia = [] { return std::optional<double>(0.1); };
    EstadoCantar e(cancionGrande(), m, hist, ajustes, std::move(ec));
    e.cargarCancion();
    e.cantar();
    // Fill the frame window (5 s) before measuring.
    for (int i = 0; i < 600; ++i) e.tick();
    // Each tick is timed by hand because the framework's own figure is an average, which would
    // hide the rare slow frames that the 99th percentile shows.
    std::vector<double> ms;
    for (auto _ : estado) {
        const auto t0 = std::chrono::steady_clock::now();
        e.tick();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        // Goes back before the notes run out at about 500 s. Both fields move together: with
        // siguiente alone set back, one read would return some 47000 frames. The 20000 ticks cover
        // about 333 s at one read each, so only a longer run gets here.
        if (m.pos > 480) {
            m.pos = 10;
            m.siguiente = 10;
        }
    }
    std::sort(ms.begin(), ms.end());
    // With 20000 sorted times this reads index 19800, leaving 199 slower ones above it.
    estado.counters["p99_ms"] = ms[static_cast<size_t>(ms.size() * 0.99)];
    estado.counters["tramas"] = static_cast<double>(e.tramas.size());
}
BENCHMARK(BM_Tick)->Iterations(20000);

// The kernel's high-water mark for the whole process, in KiB on Linux. It does not fall when
// memory is freed.
long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_RecortarWav(benchmark::State& estado) {
    // 5 minutes of stereo 48 kHz 16-bit: a 57.6 MB file.
    const QString origen = carpeta() + "/mezcla.wav";
    const int64_t cuadros = 5LL * 60 * 48000;
    {
        // The inner block frees this buffer and closes the file before the cut is measured.
        QByteArray b(static_cast<qsizetype>(44 + cuadros * 4), 0);
        // memcpy keeps the host's byte order, which matches the little-endian WAV header on a
        // little-endian machine.
        auto p32 = [&](int o, uint32_t v) { std::memcpy(b.data() + o, &v, 4); };
        auto p16 = [&](int o, uint16_t v) { std::memcpy(b.data() + o, &v, 2); };
        std::memcpy(b.data(), "RIFF", 4);
        // The RIFF size leaves out the first 8 bytes of the file: 44 + 57600000 - 8 = 57600036.
        p32(4, static_cast<uint32_t>(36 + cuadros * 4));
        std::memcpy(b.data() + 8, "WAVEfmt ", 8);
        p32(16, 16);
        p16(20, 1);
        p16(22, 2);
        p32(24, 48000);
        p32(28, 48000 * 4);
        p16(32, 4);
        p16(34, 16);
        std::memcpy(b.data() + 36, "data", 4);
        p32(40, static_cast<uint32_t>(cuadros * 4));
        // Counts samples, not frames: two per frame, so left and right take neighbouring points of
        // the sine.
        for (int64_t i = 0; i < cuadros * 2; ++i) {
            const auto v = static_cast<int16_t>(8000 * std::sin(i * 0.001));
            std::memcpy(b.data() + 44 + 2 * i, &v, 2);
        }
        QFile f(origen);
        f.open(QIODevice::WriteOnly);
        f.write(b);
    }
    const long antes = maxRssKb();
    for (auto _ : estado) recortarWav(origen, carpeta() + "/clip.wav", 100, 130);
    // Only growth above the earlier peak counts, and that peak already includes building the
    // source file above. Memory the cut uses below that mark does not show.
    estado.counters["pico_extra_MB"] = (maxRssKb() - antes) / 1024.0;
    estado.counters["archivo_MB"] = cuadros * 4 / 1e6;
}
BENCHMARK(BM_RecortarWav)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
