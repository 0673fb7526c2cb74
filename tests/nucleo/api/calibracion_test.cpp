// Latency calibration through the exported functions, on the null device
// whose test loopback returns the output to the microphone after a chosen
// round trip, through sparse room reflections and with white noise.
// Each run takes 4.85 s of real time, so engines run side by side.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "soporte/fixtures.h"
#include "soporte/motor_espera.h"
#include "velisto_nucleo.h"

using namespace std::chrono_literals;
using velisto::prueba::esperar;

namespace {

constexpr double kDesfase = 37.0 / 48000;  // the detector's onset inside a clean click

// An engine on the null device with the loopback `lazo` (see the null
// device's VELISTO_NULO_LAZO), read once at creation.
Manejador* crearConLazo(const std::string& lazo) {
    ::setenv("VELISTO_NULO_LAZO", lazo.c_str(), 1);
    Manejador* m = vn_crear(48000, 1);
    ::unsetenv("VELISTO_NULO_LAZO");
    return m;
}

// Polls until the run is no longer in progress; gives up after `limite`
// (a run is 4.85 s of the device's time, which a busy machine stretches).
int32_t esperarFin(Manejador* m, double* lat, double* disp,
                   std::chrono::milliseconds limite = 30000ms) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    int32_t e = 0;
    while ((e = vn_calibrar_estado(m, lat, disp)) == 0 && std::chrono::steady_clock::now() < fin)
        std::this_thread::sleep_for(20ms);
    return e;
}

}  // namespace

TEST(CalibracionApi, ErrorDeLatenciaEnTodaLaGamaConSalaYRuido) {
    struct Caso {
        int ms;
        const char* sala;
    };
    const Caso casos[] = {
        {20, "eco=0.2,sala_ms=120,ruido=0.001"},   {35, "eco=0.25,sala_ms=300,ruido=0.002"},
        {60, "eco=0.2,sala_ms=120,ruido=0.001"},   {100, "eco=0.2,sala_ms=120,ruido=0.001"},
        {150, "eco=0.25,sala_ms=300,ruido=0.002"}, {220, "eco=0.2,sala_ms=120,ruido=0.001"},
        {300, "eco=0.25,sala_ms=300,ruido=0.002"}, {375, "eco=0.2,sala_ms=120,ruido=0.001"},
        {450, "eco=0.25,sala_ms=300,ruido=0.002"}, {450, "ruido=0"},
    };
    std::vector<Manejador*> motores;
    int semilla = 1;
    for (const auto& c : casos) {
        motores.push_back(crearConLazo("retardo_ms=" + std::to_string(c.ms) + ",ganancia=0.5," +
                                       c.sala + ",semilla=" + std::to_string(semilla++)));
        ASSERT_NE(motores.back(), nullptr);
        ASSERT_EQ(vn_calibrar_iniciar(motores.back()), 0) << vn_ultimo_error(motores.back());
    }
    std::printf(
        "round trip | room                             | measured ms | error ms | spread ms\n");
    for (size_t i = 0; i < motores.size(); ++i) {
        double lat = -1, disp = -1;
        EXPECT_EQ(esperarFin(motores[i], &lat, &disp), 1) << casos[i].ms << " ms";
        const double error_ms = (lat - casos[i].ms / 1000.0 - kDesfase) * 1000.0;
        EXPECT_NEAR(error_ms, 0.0, 0.5) << casos[i].ms << " ms, " << casos[i].sala;
        EXPECT_LE(disp, 1.0) << casos[i].ms << " ms";
        std::printf("%7d ms | %-32s | %11.3f | %+8.3f | %9.3f\n", casos[i].ms, casos[i].sala,
                    lat * 1000.0, error_ms, disp);
        vn_destruir(motores[i]);
    }
}

TEST(CalibracionApi, EstadosYValoresDeUnaPasadaALaSiguiente) {
    Manejador* m = crearConLazo("retardo_ms=80,ganancia=0.5,ruido=0.0005");
    ASSERT_NE(m, nullptr);
    double lat = -1, disp = -1;
    EXPECT_EQ(vn_calibrar_estado(m, &lat, &disp), -2);
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(disp, 0.0);
    EXPECT_EQ(vn_calibrar_estado(m, nullptr, nullptr), -2);

    ASSERT_EQ(vn_calibrar_iniciar(m), 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(vn_calibrar_estado(m, &lat, &disp), 0);
    EXPECT_EQ(lat, 0.0);
    ASSERT_EQ(esperarFin(m, &lat, &disp), 1);
    const double buena = lat, buena_disp = disp;
    EXPECT_NEAR(buena, 0.08 + kDesfase, 0.0005);

    // A second run that hears nothing: the external input replaces the
    // loopback and nobody feeds it, so the microphone is silent. It fails
    // and the last good latency and spread stay readable.
    vn_micro_externo(m, 1);
    ASSERT_EQ(vn_calibrar_iniciar(m), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(vn_calibrar_estado(m, &lat, &disp), 0);
    EXPECT_EQ(lat, buena);  // still the previous values while it runs
    EXPECT_EQ(esperarFin(m, &lat, &disp), -1);
    EXPECT_EQ(lat, buena);
    EXPECT_EQ(disp, buena_disp);

    // Back on the loopback, a run measures again.
    vn_micro_externo(m, 0);
    ASSERT_EQ(vn_calibrar_iniciar(m), 0);
    EXPECT_EQ(esperarFin(m, &lat, &disp), 1);
    EXPECT_NEAR(lat, 0.08 + kDesfase, 0.0005);
    vn_destruir(m);
}

TEST(CalibracionApi, ManejadorNulo) {
    double lat = 7, disp = 7;
    EXPECT_EQ(vn_calibrar_iniciar(nullptr), -1);
    EXPECT_EQ(vn_calibrar_estado(nullptr, &lat, &disp), -1);
    EXPECT_EQ(lat, 7.0);
    EXPECT_EQ(disp, 7.0);
}

TEST(CalibracionApi, LosClicsTerminanLaTomaEnCursoYLaCancionSigueDespues) {
    const std::string pista = velisto::prueba::fixture(
        "calibracion_pista.wav", "sox -R -n -r 48000 -c 2 -b 16 {} synth 30 sine 220 gain -12");
    ASSERT_FALSE(pista.empty());
    Manejador* m = crearConLazo("retardo_ms=60,ganancia=0.5");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(vn_cargar_pista(m, 0, pista.c_str()), 0) << vn_ultimo_error(m);
    ASSERT_EQ(vn_toma_iniciar(m, 1, nullptr), 0);
    vn_reproducir(m);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 1; }));
    std::this_thread::sleep_for(300ms);

    ASSERT_EQ(vn_calibrar_iniciar(m), 0);
    // The block that starts the clicks is a discontinuity: the worker closes
    // the take at it.
    EXPECT_TRUE(esperar([&] { return vn_toma_activa(m) == 0; }));
    const double quieta = vn_posicion(m);
    double lat = 0;
    EXPECT_EQ(esperarFin(m, &lat, nullptr), 1);
    // The song waited for the clicks' 4.85 s: when their result is out it
    // has moved by no more than the worker's delay in seeing their end.
    EXPECT_LT(vn_posicion(m), quieta + 2.0);
    EXPECT_NEAR(lat, 0.06 + kDesfase, 0.0005);
    EXPECT_EQ(vn_reproduciendo(m), 1);
    EXPECT_TRUE(esperar([&] { return vn_posicion(m) > quieta + 0.1; }));  // and then plays on
    vn_destruir(m);
}
