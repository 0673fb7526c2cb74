// Takes through the exported functions on the null back end, in real time:
// a synthetic singer fed through the external-microphone input, the live
// score against the offline one, every discontinuity that ends a take, the
// recorded files, listening without a take.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "soporte/fixtures.h"
#include "soporte/motor_espera.h"
#include "velisto_nucleo.h"

using velisto::prueba::carpetaTemporal;
using velisto::prueba::dormir;
using velisto::prueba::esperar;
using velisto::prueba::fixture;
using velisto::prueba::Manejo;
using velisto::prueba::salidaDe;

namespace fs = std::filesystem;

namespace {

constexpr int kTasa = 48000;

std::string acompanamiento() {
    return fixture("motor_tomas_acomp_5s.wav",
                   "sox -R -n -r 48000 -c 2 -b 16 {} synth 5 sine 110 gain -30");
}

const std::vector<VnNota> kNotas = {
    {0.3, 1.3, 60.0f, 0, 1.0f, {}},
    {1.4, 2.4, 64.0f, 1, 1.0f, {}},
    {2.5, 3.5, 67.0f, 0, 1.0f, {}},
};
const std::vector<VnFrase> kFrases = {{0.3, 2.4}, {2.5, 3.5}};

// The reference sung exactly: a sine on each note, silence between.
std::vector<float> cantante(double segundos) {
    std::vector<float> x(static_cast<size_t>(segundos * kTasa), 0.0f);
    double fase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kTasa;
        for (const VnNota& n : kNotas) {
            if (t >= n.inicio && t < n.fin) {
                fase += 2 * M_PI * 440.0 * std::pow(2.0, (n.midi - 69) / 12.0) / kTasa;
                x[i] = static_cast<float>(0.3 * std::sin(fase));
            }
        }
    }
    return x;
}

// Sings `x` into the external input as the engine takes it: kept 250 ms
// ahead (under the 300 ms past which the engine drops what waits) of
// `tomado()`, the seconds of input the engine has taken, checked every 2 ms;
// calls `cada` meanwhile. With `aLaCancion`, `tomado` is the song position and
// sample i is sung at song time i / rate: what the engine played while the
// input was dry (the start included) is skipped, as a singer does not wait
// for the microphone. Paced by the wall clock from its first write instead,
// the singer fell off the song on a busy machine, by as long as the song had
// already played, and again at each late write.
void cantar(Manejador* m, const std::vector<float>& x, bool aLaCancion,
            const std::function<double()>& tomado, const std::function<void()>& cada) {
    constexpr size_t kAdelanto = kTasa / 4;
    size_t hecho = 0;
    double visto = -1;
    auto plazo = std::chrono::steady_clock::now();
    while (hecho < x.size()) {
        if (cada) cada();
        const double t = tomado();
        // Bounded: an engine that stops taking the input fails the test.
        if (t > visto) {
            visto = t;
            plazo = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        } else if (std::chrono::steady_clock::now() > plazo) {
            ADD_FAILURE() << "the engine took no input for 15 s, at " << t << " s";
            return;
        }
        const size_t tomadas = std::min(x.size(), static_cast<size_t>(std::max(0.0, t) * kTasa));
        if (aLaCancion) hecho = std::max(hecho, tomadas);
        const size_t objetivo = std::min(x.size(), tomadas + kAdelanto);
        if (objetivo > hecho)
            hecho += static_cast<size_t>(vn_micro_externo_escribir(
                m, x.data() + hecho, static_cast<int32_t>(objetivo - hecho)));
        dormir(2);
    }
}

// Leaves the engine paused at `segundos` with its stem rings full, so that
// the next vn_reproducir plays without a stall even on a loaded machine (a
// stall right after a take's first block would end that take at once).
void preparar_en(Manejador* m, double segundos) {
    vn_reproducir(m);
    ASSERT_TRUE(esperar([&] { return vn_posicion(m) > 0.1; }));
    vn_pausar(m);
    vn_buscar(m, segundos);
    dormir(150);
}

std::string leer(const std::string& ruta) {
    std::ifstream f(ruta);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

double numero(const std::string& json, const std::string& clave) {
    const size_t i = json.find("\"" + clave + "\": ");
    if (i == std::string::npos) return NAN;
    return std::strtod(json.c_str() + i + clave.size() + 4, nullptr);
}

TEST(MotorTomas, CantanteSinteticoPuntuaIgualEnVivoQueDesdeElWav) {
    const std::string dir = carpetaTemporal("motor_tomas_vivo");
    const std::string wav = dir + "/toma 1.wav";
    Manejo m(vn_crear(kTasa, 1));
    ASSERT_EQ(vn_cargar_pista(m, 0, acompanamiento().c_str()), 0);
    ASSERT_EQ(vn_referencia(m, kNotas.data(), 3, kFrases.data(), 2), 0);
    vn_fijar_latencia(m, 0.02);
    preparar_en(m, 0.0);
    vn_micro_externo(m, 1);
    ASSERT_EQ(vn_toma_iniciar(m, 1, wav.c_str()), 0);
    vn_reproducir(m);

    std::vector<VnTrama> tramas;
    auto leer_tramas = [&] {
        VnTrama lote[512];
        const int32_t k = vn_leer_tramas(m, lote, 512);
        tramas.insert(tramas.end(), lote, lote + k);
    };
    cantar(
        m, cantante(3.8), true, [&] { return vn_posicion(m); }, leer_tramas);
    // The engine takes the rest of the singer before the take stops.
    ASSERT_TRUE(esperar([&] {
        leer_tramas();
        return vn_posicion(m) >= 3.8;
    }));
    vn_toma_parar(m);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 0; }));
    leer_tramas();

    VnResultado vivo{};
    VnFraseRes frases_vivo[4]{};
    ASSERT_EQ(vn_resultado_toma(m, &vivo, frases_vivo, 4), 2);
    m.cerrar();
    EXPECT_GT(vivo.total, 6000);

    // Frames carry song times, in order, and the note they fall in.
    ASSERT_GT(tramas.size(), 300u);
    int en_nota = 0;
    for (size_t i = 1; i < tramas.size(); ++i) {
        ASSERT_NEAR(tramas[i].tiempo - tramas[i - 1].tiempo, 0.01, 1e-9);
        en_nota += tramas[i].nota >= 0 && tramas[i].afinada;
    }
    EXPECT_GT(en_nota, 250);

    // The files: a mono 16-bit WAV at the engine rate and its one-line sidecar.
    EXPECT_EQ(salidaDe("soxi -r '" + wav + "'"), "48000\n");
    EXPECT_EQ(salidaDe("soxi -c '" + wav + "'"), "1\n");
    EXPECT_EQ(salidaDe("soxi -b '" + wav + "'"), "16\n");
    const std::string json = leer(dir + "/toma 1.json");
    ASSERT_EQ(json.rfind("{\"tasa\": 48000, \"inicio_cancion_s\": ", 0), 0u) << json;
    EXPECT_EQ(json.back(), '\n');
    EXPECT_EQ(numero(json, "tempo"), 1.0);
    EXPECT_EQ(numero(json, "transposicion"), 0.0);
    EXPECT_EQ(numero(json, "dificultad"), 1.0);
    EXPECT_EQ(numero(json, "latencia_s"), 0.02);

    // Scored offline with the sidecar's values: bit for bit the live result.
    VnResultado diferido{};
    VnFraseRes frases_diferido[4]{};
    ASSERT_EQ(vn_puntuar_wav(wav.c_str(), numero(json, "inicio_cancion_s"), numero(json, "tempo"),
                             static_cast<float>(numero(json, "transposicion")),
                             static_cast<int32_t>(numero(json, "dificultad")), kNotas.data(), 3,
                             kFrases.data(), 2, &diferido, frases_diferido, 4),
              2);
    EXPECT_EQ(vivo.total, diferido.total);
    EXPECT_EQ(vivo.afinacion, diferido.afinacion);
    EXPECT_EQ(vivo.ritmo, diferido.ritmo);
    EXPECT_EQ(vivo.notas_largas, diferido.notas_largas);
    EXPECT_EQ(vivo.frases, diferido.frases);
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(vivo.registros[r].midi_min, diferido.registros[r].midi_min);
        EXPECT_EQ(vivo.registros[r].midi_max, diferido.registros[r].midi_max);
        EXPECT_EQ(vivo.registros[r].cents, diferido.registros[r].cents);
        EXPECT_EQ(vivo.registros[r].afinado, diferido.registros[r].afinado);
        EXPECT_EQ(vivo.registros[r].cuenta, diferido.registros[r].cuenta);
    }
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(frases_vivo[f].valor, frases_diferido[f].valor);
        EXPECT_EQ(frases_vivo[f].ritmo, frases_diferido[f].ritmo);
        EXPECT_EQ(frases_vivo[f].afinacion, frases_diferido[f].afinacion);
        EXPECT_EQ(frases_vivo[f].notas_largas, frases_diferido[f].notas_largas);
        EXPECT_EQ(frases_vivo[f].estrellas, frases_diferido[f].estrellas);
        EXPECT_EQ(frases_vivo[f].puntos, frases_diferido[f].puntos);
    }
}

TEST(MotorTomas, SilencioNoGanaPuntos) {
    Manejo m(vn_crear(kTasa, 1));  // the null device's microphone is silent
    ASSERT_EQ(vn_cargar_pista(m, 0, acompanamiento().c_str()), 0);
    ASSERT_EQ(vn_referencia(m, kNotas.data(), 3, kFrases.data(), 2), 0);
    preparar_en(m, 0.0);
    ASSERT_EQ(vn_toma_iniciar(m, 0, nullptr), 0);
    vn_reproducir(m);
    ASSERT_TRUE(esperar([&] { return vn_posicion(m) > 1.5; }));
    vn_toma_parar(m);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 0; }));
    VnTrama t[512];
    const int32_t k = vn_leer_tramas(m, t, 512);
    EXPECT_GT(k, 100);
    for (int32_t i = 0; i < k; ++i) ASSERT_EQ(t[i].sonora, 0);
    VnResultado r{};
    EXPECT_EQ(vn_resultado_toma(m, &r, nullptr, 0), 2);
    EXPECT_EQ(r.total, 0);
    m.cerrar();
}

struct CasoCorte {
    const char* nombre;
    double desde;  // song position the take starts at
    std::function<void(Manejador*)> accion;
};

// Every discontinuity ends a running take within a few cycles.
TEST(MotorTomas, CadaDiscontinuidadTerminaLaToma) {
    const std::vector<CasoCorte> casos = {
        {"busqueda", 0.0, [](Manejador* m) { vn_buscar(m, 0.2); }},
        {"pausa", 0.0, [](Manejador* m) { vn_pausar(m); }},
        {"tono", 0.0, [](Manejador* m) { vn_fijar_tono(m, 1.0f); }},
        {"tempo", 0.0, [](Manejador* m) { vn_fijar_tempo(m, 1.1f); }},
        {"formantes", 0.0, [](Manejador* m) { vn_fijar_formantes(m, 0); }},
        {"calibracion", 0.0, [](Manejador* m) { vn_calibrar_iniciar(m); }},
        // Over a second before the end: a loaded machine may take a while to
        // set the take up, and it must be running before the song ends.
        {"fin_de_cancion", 3.8, [](Manejador*) {}},
    };
    Manejo m(vn_crear(kTasa, 1));
    ASSERT_EQ(vn_cargar_pista(m, 0, acompanamiento().c_str()), 0);
    for (const CasoCorte& c : casos) {
        SCOPED_TRACE(c.nombre);
        preparar_en(m, c.desde);
        ASSERT_EQ(vn_toma_iniciar(m, 1, nullptr), 0);
        vn_reproducir(m);
        ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 1; }));
        dormir(30);
        c.accion(m);
        EXPECT_TRUE(esperar([&] { return vn_toma_activa(m) == 0; }));
        // The clicks end with their window, which the result follows.
        if (std::string(c.nombre) == "calibracion") {
            ASSERT_TRUE(
                esperar([&] { return vn_calibrar_estado(m, nullptr, nullptr) != 0; }, 30000));
        }
    }
}

TEST(MotorTomas, DificultadFueraDeRangoYTomaSinRuta) {
    const std::string dir = carpetaTemporal("motor_tomas_ruta");
    Manejo m(vn_crear(kTasa, 1));
    ASSERT_EQ(vn_cargar_pista(m, 0, acompanamiento().c_str()), 0);
    preparar_en(m, 0.0);
    ASSERT_EQ(vn_toma_iniciar(m, 7, (dir + "/a.WAV").c_str()), 0);
    vn_reproducir(m);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 1; }));
    dormir(50);
    vn_toma_parar(m);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 0; }));
    EXPECT_EQ(numero(leer(dir + "/a.json"), "dificultad"), 1.0);

    // Without a path the take is scored but leaves no file.
    ASSERT_EQ(vn_toma_iniciar(m, 2, nullptr), 0);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 1; }));
    dormir(50);
    vn_toma_parar(m);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 0; }));
    m.cerrar();
    int archivos = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++archivos;
    EXPECT_EQ(archivos, 2);  // a.WAV and a.json
}

TEST(MotorTomas, ResultadoConCapacidadMenorQueLasFrases) {
    std::vector<VnNota> notas;
    std::vector<VnFrase> frases;
    for (int i = 0; i < 12; ++i) {
        notas.push_back({0.1 * i, 0.1 * i + 0.08, 60.0f, 0, 1.0f, {}});
        frases.push_back({0.1 * i, 0.1 * i + 0.09});
    }
    Manejo m(vn_crear(kTasa, 1));
    ASSERT_EQ(vn_cargar_pista(m, 0, acompanamiento().c_str()), 0);
    ASSERT_EQ(vn_referencia(m, notas.data(), 12, frases.data(), 12), 0);
    preparar_en(m, 0.0);
    ASSERT_EQ(vn_toma_iniciar(m, 1, nullptr), 0);
    vn_reproducir(m);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 1; }));
    VnFraseRes r[2]{};
    r[1].puntos = 1234;
    EXPECT_EQ(vn_resultado_toma(m, nullptr, r, 1), 12);  // live, while it runs
    EXPECT_EQ(r[0].inicio, 0.0);
    EXPECT_EQ(r[1].puntos, 1234);
    m.cerrar();
}

TEST(MotorTomas, EscuchaSinTomaYLuegoUnaToma) {
    Manejo m(vn_crear(kTasa, 1));
    ASSERT_EQ(vn_cargar_pista(m, 0, acompanamiento().c_str()), 0);
    ASSERT_EQ(vn_referencia(m, kNotas.data(), 3, kFrases.data(), 2), 0);
    vn_micro_externo(m, 1);
    vn_escucha(m, 1);
    const std::vector<float> voz = cantante(1.2);
    std::vector<VnTrama> oidas;
    VnTrama t[512];
    auto leer = [&] { oidas.insert(oidas.end(), t, t + vn_leer_tramas(m, t, 512)); };
    // From 0.3 s: on pitch; paced by the frames' time.
    cantar(
        m, std::vector<float>(voz.begin() + 14400, voz.end()), false,
        [&] { return oidas.empty() ? 0.0 : oidas.back().tiempo; }, leer);
    leer();
    ASSERT_GT(oidas.size(), 50u);
    EXPECT_NEAR(oidas[0].tiempo, 0.016, 1e-9);  // seconds since listening began
    int sonoras = 0;
    for (const VnTrama& o : oidas) {
        ASSERT_EQ(o.nota, -1);
        ASSERT_EQ(o.afinada, 0);
        ASSERT_EQ(o.cents, 0.0f);
        sonoras += o.sonora;
    }
    EXPECT_GT(sonoras, 50);

    // A take empties the queue; its frames carry song times.
    preparar_en(m, 2.0);
    ASSERT_EQ(vn_toma_iniciar(m, 1, nullptr), 0);
    vn_reproducir(m);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 1; }));
    ASSERT_TRUE(esperar([&] { return vn_leer_tramas(m, t, 512) > 0; }));
    EXPECT_GT(t[0].tiempo, 1.9);
    m.cerrar();
}

}  // namespace
