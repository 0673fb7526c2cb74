// The take recorder and its sidecar: the WAV as sox reads it, a recording
// cut short by a crash, and a sidecar line that survives any locale.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "archivos/grabador_toma.h"
#include "archivos/wav.h"
#include "soporte/fixtures.h"

using namespace velisto::prueba;

namespace {

std::string leerTexto(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<float> senal(size_t n) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = 0.8f * std::sin(static_cast<float>(i) * 0.05f);
    return x;
}

}  // namespace

TEST(GrabadorToma, GrabaUnWavMono16QueSoxLee) {
    const std::string dir = carpetaTemporal("grabador");
    const std::string ruta = dir + "/toma 3.wav";
    const auto x = senal(48000);
    {
        vn::GrabadorToma g;
        ASSERT_TRUE(g.abrir(ruta, 48000));
        for (size_t i = 0; i < x.size(); i += 480) g.escribir(x.data() + i, 480);
        EXPECT_EQ(g.bytes(), 96000);
        EXPECT_EQ(g.cerrar(), 0);
        EXPECT_FALSE(g.abierto());
        EXPECT_EQ(g.cerrar(), 0);  // closing twice is harmless
    }
    EXPECT_EQ(salidaDe("sox --i -c '" + ruta + "'"), "1\n");
    EXPECT_EQ(salidaDe("sox --i -r '" + ruta + "'"), "48000\n");
    EXPECT_EQ(salidaDe("sox --i -b '" + ruta + "'"), "16\n");
    EXPECT_EQ(salidaDe("sox --i -s '" + ruta + "'"), "48000\n");
    vn::SenalWav s;
    ASSERT_TRUE(vn::leer_wav(ruta, s));
    ASSERT_EQ(s.muestras.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(s.muestras[i], vn::a_pcm16(x[i]) / 32768.0f) << i;

    // Opening again finishes the open recording first.
    vn::GrabadorToma g;
    ASSERT_TRUE(g.abrir(dir + "/a.wav", 16000));
    g.escribir(x.data(), 100);
    ASSERT_TRUE(g.abrir(dir + "/b.wav", 16000));
    g.escribir(x.data(), 10);
    g.cerrar();
    ASSERT_TRUE(vn::leer_wav(dir + "/a.wav", s));
    EXPECT_EQ(s.muestras.size(), 100u);
    ASSERT_TRUE(vn::leer_wav(dir + "/b.wav", s));
    EXPECT_EQ(s.muestras.size(), 10u);

    // A path that cannot be created leaves the recorder closed and inert.
    EXPECT_FALSE(g.abrir(dir + "/no/existe.wav", 48000));
    EXPECT_FALSE(g.abierto());
    g.escribir(x.data(), 10);
    EXPECT_EQ(g.cerrar(), 0);
}

// The process dies in the middle of a take: the file keeps its provisional
// header, and the samples that reached the disk must still be read.
TEST(GrabadorToma, TomaCortadaPorUnFalloSeRecupera) {
    const std::string ruta = carpetaTemporal("grabador_cortado") + "/toma.wav";
    const auto x = senal(48000);
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        vn::GrabadorToma* g = new vn::GrabadorToma;  // never closed
        if (!g->abrir(ruta, 48000)) _exit(1);
        g->escribir(x.data(), x.size());
        _exit(0);  // no destructors, no stdio flush: a crash
    }
    int estado = 0;
    waitpid(hijo, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    const auto tam = std::filesystem::file_size(ruta);
    ASSERT_GT(tam, 44u + 60000u);  // whatever the stdio buffer had not flushed is lost
    vn::SenalWav s;
    ASSERT_TRUE(vn::leer_wav(ruta, s));
    EXPECT_EQ(s.muestras.size(), (tam - 44) / 2);
    EXPECT_EQ(s.muestras[1000], vn::a_pcm16(x[1000]) / 32768.0f);
}

TEST(GrabadorToma, RutaDelSidecar) {
    const std::pair<const char*, const char*> casos[] = {
        {"toma.wav", "toma.json"},       {"toma.WAV", "toma.json"},
        {"toma.Wav", "toma.Wav.json"},   {"dir/toma 3.wav", "dir/toma 3.json"},
        {".wav", ".wav.json"},           {"toma", "toma.json"},
        {"a.wav.bak", "a.wav.bak.json"},
    };
    for (const auto& [wav, json] : casos) EXPECT_EQ(vn::ruta_sidecar(wav), json) << wav;
}

TEST(GrabadorToma, LineaDelSidecar) {
    vn::DatosToma d;
    d.tasa = 48000;
    d.inicio_cancion_s = 12.5;
    d.tempo = 0.8;
    d.transposicion = -2.5;
    d.dificultad = 2;
    d.latencia_s = 1e-05;
    EXPECT_EQ(vn::linea_sidecar(d),
              "{\"tasa\": 48000, \"inicio_cancion_s\": 12.5, \"tempo\": 0.8, "
              "\"transposicion\": -2.5, \"dificultad\": 2, \"latencia_s\": 1e-05}\n");
    // JSON cannot carry NaN or infinity.
    d.inicio_cancion_s = NAN;
    d.tempo = INFINITY;
    d.transposicion = -INFINITY;
    d.latencia_s = NAN;
    d.dificultad = -7;
    const auto j = nlohmann::json::parse(vn::linea_sidecar(d));
    EXPECT_EQ(j["inicio_cancion_s"], 0.0);
    EXPECT_EQ(j["tempo"], 1.0);
    EXPECT_EQ(j["transposicion"], 0.0);
    EXPECT_EQ(j["dificultad"], -7);
}

// Every double reads back exactly, the transposition (a float setting held
// as a double) included.
TEST(GrabadorToma, NumerosDelSidecarVuelvenExactos) {
    std::mt19937_64 azar(3);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    for (int i = 0; i < 2000; ++i) {
        vn::DatosToma d;
        d.tasa = 44100;
        d.inicio_cancion_s = i % 7 == 0 ? std::ldexp(u(azar), -40) : u(azar);
        d.tempo = i % 5 == 0 ? 1e300 * u(azar) : u(azar) / 1000.0;
        d.transposicion =
            i % 2 ? static_cast<double>(static_cast<float>(u(azar) / 100.0)) : u(azar);
        d.latencia_s = std::nextafter(u(azar) / 1e4, 1.0);
        const auto j = nlohmann::json::parse(vn::linea_sidecar(d));
        ASSERT_EQ(j["inicio_cancion_s"].get<double>(), d.inicio_cancion_s);
        ASSERT_EQ(j["tempo"].get<double>(), d.tempo);
        ASSERT_EQ(j["transposicion"].get<double>(), d.transposicion);
        ASSERT_EQ(j["latencia_s"].get<double>(), d.latencia_s);
    }
}

// Regression: printf's %g follows the process locale and wrote "0,5" under
// a German one, which is not JSON, and the take was lost.
TEST(GrabadorToma, SidecarNoSigueLaConfiguracionRegional) {
    const std::string dir = carpetaTemporal("locale");
    if (ejecutar("localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "localedef cannot build a German locale here";
    setenv("LOCPATH", dir.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char prueba[16];
    std::snprintf(prueba, sizeof prueba, "%g", 0.5);
    EXPECT_STREQ(prueba, "0,5");  // the locale really is in force
    vn::DatosToma d;
    d.tasa = 48000;
    d.inicio_cancion_s = 0.5;
    d.tempo = 1.25;
    d.transposicion = -1.5;
    d.latencia_s = 0.0125;
    const std::string wav = dir + "/toma.wav";
    ASSERT_TRUE(vn::escribir_sidecar(wav, d));
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    const std::string texto = leerTexto(dir + "/toma.json");
    ASSERT_FALSE(texto.empty());
    EXPECT_EQ(texto.back(), '\n');
    EXPECT_EQ(texto.find('\n'), texto.size() - 1);  // exactly one line
    const auto j = nlohmann::json::parse(texto);
    EXPECT_EQ(j["inicio_cancion_s"], 0.5);
    EXPECT_EQ(j["tempo"], 1.25);
    EXPECT_EQ(j["transposicion"], -1.5);
    EXPECT_EQ(j["latencia_s"], 0.0125);
    EXPECT_TRUE(j["dificultad"].is_number_integer());
    EXPECT_FALSE(vn::escribir_sidecar(dir + "/no/existe.wav", d));
}

// A take whose samples could not all be written must not close as a success.
TEST(GrabadorToma, UnaEscrituraFallidaLlegaAlCierre) {
    vn::GrabadorToma g;
    ASSERT_TRUE(g.abrir("/dev/full", 48000));
    std::vector<float> bloque(48000, 0.25f);
    for (int i = 0; i < 4; ++i) g.escribir(bloque.data(), bloque.size());
    EXPECT_NE(g.cerrar(), 0);
    EXPECT_FALSE(g.abierto());
}
