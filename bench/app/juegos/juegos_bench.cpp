// The quiz games over a library of 200 generated songs: building every song
// card (reading each melodia.json and letra.json), and building one
// complete-the-lyrics and one guess-the-song question. Two libraries: songs
// as the package maker makes them for the quiz tests (40 s, 4 lines of four
// words) and full songs (3 minutes, 40 lines of seven words, an 18000-value
// pitch curve). Targets: the cards under 500 ms, a lyrics question under 20 ms.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <random>

#include "juegos/ficha_juego.h"
#include "juegos/pregunta_cancion.h"
#include "juegos/pregunta_letra.h"
#include "paquete/cancion.h"

namespace {

constexpr int kCanciones = 200;

// The sizes must fit the fixed timing in Biblioteca200. For kEntera the last line starts at 6 + 39
// * 4.2 = 169.8 s and ends at 173.3 s, inside its 180 s. Seven words are the most a line can hold:
// the seventh ends 3.45 s after the line starts, and the line lasts 3.5 s.
struct Forma {
    double duracion;
    int lineas;
    int palabrasLinea;
};
constexpr Forma kCorta{40.0, 4, 4};
constexpr Forma kEntera{180.0, 40, 7};

const char* const kPalabras[] = {"amor",   "noche",  "corazón", "luna",   "cantar", "siempre",
                                 "camino", "verano", "ciudad",  "fuego",  "lluvia", "mirada",
                                 "tiempo", "olvido", "volver",  "soñar",  "bailar", "estrella",
                                 "viento", "mar",    "besos",   "alegría"};

void escribir(const QString& ruta, const nlohmann::json& j) {
    // The folder must already exist, since QFile doesn't create it. The file is flushed and closed
    // when f leaves scope, so a song opened after this call reads it whole.
    QFile f(ruta);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(j.dump()));
}

// 200 song folders of one shape: a melody with a 10 ms pitch curve, one note
// per word and one phrase per line, and word-timed lines.
struct Biblioteca200 {
    // Declared before canciones so that it is destroyed after them: the folder stays on disk as
    // long as the songs do.
    QTemporaryDir carpeta;
    std::vector<Cancion> canciones;

    explicit Biblioteca200(Forma forma) {
        const double kDuracion = forma.duracion;
        const int kLineas = forma.lineas;
        const int kPalabrasLinea = forma.palabrasLinea;
        // A fixed seed, used with a plain modulo instead of a library distribution, gives the same
        // words on each run and platform, so timings can be compared.
        std::mt19937 azar(7);
        for (int s = 0; s < kCanciones; ++s) {
            const QString dir = carpeta.path() + QStringLiteral("/c%1").arg(s);
            QDir().mkpath(dir);
            escribir(dir + "/manifest.json", {{"formato", "velisto-paquete"},
                                              {"version_formato", 1},
                                              {"id", "c" + std::to_string(s)},
                                              {"titulo", "Canción " + std::to_string(s)},
                                              {"duracion_s", kDuracion}});
            nlohmann::json lineas = nlohmann::json::array();
            nlohmann::json notas = nlohmann::json::array();
            nlohmann::json frases = nlohmann::json::array();
            for (int l = 0; l < kLineas; ++l) {
                // Lines start every 4.2 s and last 3.5 s, which leaves 0.7 s of silence between
                // them and 6 s before the first.
                const double inicio = 6.0 + l * 4.2;
                nlohmann::json palabras = nlohmann::json::array();
                std::string texto;
                for (int w = 0; w < kPalabrasLinea; ++w) {
                    const std::string p = kPalabras[azar() % std::size(kPalabras)];
                    const double t = inicio + w * 0.5;
                    palabras.push_back({{"inicio", t},
                                        {"fin", t + 0.45},
                                        {"palabra", p},
                                        {"notas", {l * kPalabrasLinea + w}}});
                    notas.push_back({{"inicio", t},
                                     {"fin", t + 0.45},
                                     {"midi", 60 + w},
                                     {"dorada", false},
                                     {"confianza", 0.9}});
                    texto += (w ? " " : "") + p;
                }
                lineas.push_back({{"inicio", inicio},
                                  {"fin", inicio + 3.5},
                                  {"texto", texto},
                                  {"editada", false},
                                  {"palabras", palabras}});
                // The phrase has the same start and end as its line and names it by index, so
                // phrases and lines must stay in step.
                frases.push_back({{"inicio", inicio}, {"fin", inicio + 3.5}, {"linea", l}});
            }
            escribir(dir + "/letra.json", {{"idioma", "es"}, {"lineas", lineas}});
            // One value per 10 ms, so the factor 100 must agree with the "paso" of 0.01 below: 40
            // s gives 4000 values and 180 s gives 18000. The curve is flat; only its length
            // matters to the reading time.
            std::vector<int> cents(static_cast<std::size_t>(kDuracion * 100), 6200);
            escribir(dir + "/melodia.json",
                     {{"curva", {{"inicio", 0.0}, {"paso", 0.01}, {"cents", cents}}},
                      {"afinacion_cents", 0.0},
                      {"notas", notas},
                      {"frases", frases}});
            // Opened last, once the manifest, lyrics and melody are all on disk.
            canciones.push_back(Cancion::abrir(dir));
        }
    }

    // Makes the cards anew on each call, which is what BM_Fichas200 times. A song for which
    // fichaJuego returns nothing is left out, so the result can be shorter than canciones.
    std::vector<FichaJuego> fichas() const {
        std::vector<FichaJuego> r;
        for (const Cancion& c : canciones)
            if (auto f = fichaJuego(c)) r.push_back(std::move(*f));
        return r;
    }
};

// Argument 0: the quiz-test songs; 1: full songs.
Biblioteca200& biblioteca(int forma) {
    // Both libraries are built on the first call, whichever is asked for, and kept until the
    // program ends. The benchmarks call this before their timed loops, so writing 400 songs is not
    // measured.
    static Biblioteca200 corta(kCorta);
    static Biblioteca200 entera(kEntera);
    return forma == 0 ? corta : entera;
}

void BM_Fichas200(benchmark::State& state) {
    Biblioteca200& b = biblioteca(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(b.fichas());
}
BENCHMARK(BM_Fichas200)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CompletaLetra200(benchmark::State& state) {
    // The cards are made once, outside the loop, so the time is that of the question alone.
    const std::vector<FichaJuego> fichas = biblioteca(static_cast<int>(state.range(0))).fichas();
    Aleatorio azar(1);
    // Stays empty for the whole run, so later iterations are not slowed or limited by songs
    // already used.
    const QSet<QString> usadas;
    for (auto _ : state) benchmark::DoNotOptimize(completaLetra(fichas, azar, usadas));
}
BENCHMARK(BM_CompletaLetra200)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AdivinaCancion200(benchmark::State& state) {
    const std::vector<FichaJuego> fichas = biblioteca(static_cast<int>(state.range(0))).fichas();
    // Seeded with the same number on each run, so the draws can be repeated.
    Aleatorio azar(1);
    const QSet<QString> usadas;
    for (auto _ : state) benchmark::DoNotOptimize(adivinaCancion(fichas, azar, usadas));
}
BENCHMARK(BM_AdivinaCancion200)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
