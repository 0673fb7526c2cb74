// The take export through the shared library, as the application calls it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>

#include "soporte/fixtures.h"
#include "velisto_nucleo.h"

namespace {

using velisto::prueba::carpetaTemporal;
using velisto::prueba::fixture;
using velisto::prueba::salidaDe;

// sox dithers 16-bit output with a fresh seed on each run unless -R is
// given. Every test of this file is its own process, and in a fresh build
// tree several of them make these files at once, each renaming its own copy
// into place: without -R a test that reads a file twice (once per export)
// could be handed two differently dithered copies and see the exports differ.
std::string toma() {
    return fixture("api_exportar_toma.wav",
                   "sox -R -n -r 48000 -c 1 -b 16 {} synth 1.5 sine 220 vol 0.3");
}
std::string acompanamiento() {
    return fixture("api_exportar_acomp.wav",
                   "sox -R -n -r 48000 -c 2 -b 16 {} synth 5 sine 330 sine 440 vol 0.2");
}

std::string bytes(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::string error_hilo() {
    return vn_ultimo_error(nullptr);
}

TEST(ApiExportar, EfectosDefecto) {
    VnEfectos e;
    std::memset(&e, 0x7f, sizeof e);
    vn_efectos_defecto(&e);
    EXPECT_EQ(e.correccion, 0.0f);
    EXPECT_EQ(e.suavizado_ms, 40.0f);
    EXPECT_EQ(e.nivelador, 1);
    EXPECT_EQ(e.umbral_db, -18.0f);
    EXPECT_EQ(e.proporcion, 3.0f);
    EXPECT_EQ(e.eco_mezcla, 0.0f);
    EXPECT_EQ(e.eco_ms, 320.0f);
    EXPECT_FLOAT_EQ(e.eco_realimentacion, 0.3f);
    EXPECT_FLOAT_EQ(e.reverb_mezcla, 0.18f);
    EXPECT_FLOAT_EQ(e.sala, 0.7f);
    EXPECT_FLOAT_EQ(e.amortiguacion, 0.4f);
    EXPECT_EQ(e.armonia, 0.0f);
    EXPECT_EQ(e.voces, 1);
    vn_efectos_defecto(nullptr);
}

TEST(ApiExportar, ErroresYSusTextos) {
    // A thread that never exported reads an empty text.
    std::string antes = "x";
    std::thread([&] { antes = error_hilo(); }).join();
    EXPECT_EQ(antes, "");

    const std::string dir = carpetaTemporal("api_exportar_errores");
    const std::string salida = dir + "/m.wav";
    EXPECT_EQ(vn_exportar_toma(toma().c_str(), 0, 1, 0, nullptr, nullptr, 0, nullptr, nullptr, 1, 0,
                               16, nullptr),
              -1);
    EXPECT_EQ(error_hilo(), "faltan rutas");
    EXPECT_EQ(vn_exportar_toma(nullptr, 0, 1, 0, nullptr, nullptr, 0, nullptr, nullptr, 1, 0, 16,
                               salida.c_str()),
              -1);

    const std::string falta = dir + "/no hay toma.wav";
    EXPECT_EQ(vn_exportar_toma(falta.c_str(), 0, 1, 0, nullptr, nullptr, 0, nullptr, nullptr, 1, 0,
                               16, salida.c_str()),
              -2);
    EXPECT_EQ(error_hilo(), "no se puede leer la toma: " + falta);

    const std::string pista = dir + "/no hay pista.opus";
    const char* rutas[3] = {pista.c_str(), nullptr, nullptr};
    EXPECT_EQ(vn_exportar_toma(toma().c_str(), 0, 1, 0, nullptr, nullptr, 0, rutas, nullptr, 1, 0,
                               16, salida.c_str()),
              -3);
    EXPECT_EQ(error_hilo(), "no se puede leer la pista: " + pista);

    // Numbers from a take's sidecar that are not finite fail with a text.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(vn_exportar_toma(toma().c_str(), 0, nan, 0, nullptr, nullptr, 0, nullptr, nullptr, 1,
                               0, 16, salida.c_str()),
              -3);
    EXPECT_EQ(error_hilo(),
              "la toma tiene un inicio, un tempo o una transposición que no son números finitos");
    EXPECT_FALSE(std::filesystem::exists(salida));

    // Each export empties the text first.
    EXPECT_EQ(vn_exportar_toma(toma().c_str(), 0, 1, 0, nullptr, nullptr, 0, nullptr, nullptr, 1, 0,
                               16, salida.c_str()),
              0);
    EXPECT_EQ(error_hilo(), "");
}

TEST(ApiExportar, ValoresPorOmision) {
    const std::string dir = carpetaTemporal("api_exportar_omision");
    const std::string t = toma();
    const std::string a = acompanamiento();
    auto exportar = [&](const std::string& nombre, const VnEfectos* e, const char* const* rutas,
                        const float* g, int32_t bits) {
        const std::string salida = dir + "/" + nombre;
        EXPECT_EQ(vn_exportar_toma(t.c_str(), 0.25, 1, 0, e, nullptr, 0, rutas, g, 0.8f, 0, bits,
                                   salida.c_str()),
                  0)
            << error_hilo();
        return salida;
    };
    VnEfectos defecto;
    vn_efectos_defecto(&defecto);
    const char* con[3] = {a.c_str(), a.c_str(), a.c_str()};
    const char* sin[3] = {nullptr, nullptr, nullptr};
    const float g100[3] = {1, 0, 0};

    // A null effects record renders with the defaults; null gains are 1, 0, 0.
    EXPECT_EQ(bytes(exportar("a.wav", nullptr, con, nullptr, 16)),
              bytes(exportar("b.wav", &defecto, con, g100, 16)));
    // A null stem array renders no stem.
    EXPECT_EQ(bytes(exportar("c.wav", nullptr, nullptr, g100, 16)),
              bytes(exportar("d.wav", nullptr, sin, g100, 16)));
    EXPECT_NE(bytes(dir + "/a.wav"), bytes(dir + "/c.wav"));

    // Bit depth 24 writes 16-bit samples; 32 writes float.
    const std::string info24 =
        salidaDe("sox --i '" + exportar("e.wav", nullptr, con, nullptr, 24) + "'");
    EXPECT_NE(info24.find("Precision      : 16-bit"), std::string::npos) << info24;
    EXPECT_NE(info24.find("Channels       : 2"), std::string::npos) << info24;
    EXPECT_NE(info24.find("= 192000 samples"), std::string::npos) << info24;  // 1.5 s + 2.5 s
    const std::string info32 =
        salidaDe("sox --i '" + exportar("f.wav", nullptr, con, nullptr, 32) + "'");
    EXPECT_NE(info32.find("Floating Point PCM"), std::string::npos) << info32;
}

// Regression: an echo delay or room size of 1e30, or NaN levels, once sized
// buffers from them or filled the mix with NaN.
TEST(ApiExportar, ParametrosDesmesuradosNoRompenLaMezcla) {
    const std::string dir = carpetaTemporal("api_exportar_desmesura");
    VnEfectos e;
    vn_efectos_defecto(&e);
    e.eco_ms = 1e30f;
    e.eco_mezcla = std::numeric_limits<float>::infinity();
    e.eco_realimentacion = std::numeric_limits<float>::quiet_NaN();
    e.sala = 1e30f;
    e.reverb_mezcla = std::numeric_limits<float>::quiet_NaN();
    e.umbral_db = -std::numeric_limits<float>::infinity();
    e.proporcion = 0.0f;
    e.suavizado_ms = 1e30f;
    e.correccion = std::numeric_limits<float>::quiet_NaN();
    e.armonia = 1e30f;
    const std::string a = acompanamiento();
    const char* rutas[3] = {a.c_str(), nullptr, nullptr};
    const float g[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    const std::string salida = dir + "/m.wav";
    ASSERT_EQ(vn_exportar_toma(toma().c_str(), 0, 1, 0, &e, nullptr, 0, rutas, g,
                               std::numeric_limits<float>::infinity(), 0, 32, salida.c_str()),
              0)
        << error_hilo();
    const std::string estadisticas = salidaDe("sox -R '" + salida + "' -n stat 2>&1");
    EXPECT_EQ(estadisticas.find("nan"), std::string::npos) << estadisticas;
    EXPECT_NE(estadisticas.find("Samples read"), std::string::npos) << estadisticas;
}

}  // namespace
