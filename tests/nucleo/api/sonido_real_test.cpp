// The engine on the system's real sound path, as vn_crear picks it: the
// sound server's own device, on a server without hardware whose null sink's
// monitor is a microphone that hears the output. The test command's
// sound-server stage starts that server and sets VELISTO_SONIDO_REAL;
// anywhere else these tests skip (a developer's desk would play the song
// aloud).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "soporte/fixtures.h"
#include "soporte/motor_espera.h"
#include "velisto_nucleo.h"

using velisto::prueba::carpetaTemporal;
using velisto::prueba::esperar;
using velisto::prueba::fixture;
using velisto::prueba::Manejo;

namespace {

class SonidoReal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("VELISTO_SONIDO_REAL") == nullptr)
            GTEST_SKIP() << "no sound server started by the test command";
    }
};

std::string cancion() {
    return fixture("sonido_real_cancion.wav",
                   "sox -R -n -r 48000 -c 2 -b 16 {} synth 6 sine 440 gain -6");
}

TEST_F(SonidoReal, ReproduceYGrabaUnaTomaPorElDispositivo) {
    Manejo m(vn_crear(48000, 0));
    // Duplex opens: no text, not even the output-only retry's.
    ASSERT_STREQ(vn_ultimo_error(m), "");
    ASSERT_EQ(vn_cargar_pista(m, 0, cancion().c_str()), 0);
    // The canceller would take the song out of what the monitor hears.
    vn_eco(m, 0);
    const std::string wav = carpetaTemporal("sonido_real") + "/toma.wav";
    ASSERT_EQ(vn_toma_iniciar(m, 1, wav.c_str()), 0);
    vn_reproducir(m);
    // The device's own clock moves the song: two seconds of it played.
    ASSERT_TRUE(esperar([&] { return vn_posicion(m) >= 2.0; })) << vn_posicion(m);
    vn_toma_parar(m);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 0; }));
    vn_pausar(m);

    // The take heard the song through the monitor: a 440 Hz tone at about
    // the level played, not silence.
    const std::string crudo = velisto::prueba::salidaDe("sox '" + wav + "' -t f32 -");
    std::vector<float> toma(crudo.size() / sizeof(float));
    std::memcpy(toma.data(), crudo.data(), toma.size() * sizeof(float));
    ASSERT_EQ(velisto::prueba::salidaDe("soxi -r '" + wav + "'"), "48000\n");
    ASSERT_GE(toma.size(), 48000u);
    const size_t desde = toma.size() / 2, hasta = toma.size();
    double energia = 0.0;
    for (size_t i = desde; i < hasta; ++i) energia += double(toma[i]) * toma[i];
    const double rms = std::sqrt(energia / double(hasta - desde));
    EXPECT_GT(rms, 0.05) << "the take is silent";
    // The pitch as the median over 50 ms windows of the zero crossings (with
    // a little hysteresis), so that a dropout of the server on a loaded
    // machine spoils a window, not the verdict.
    constexpr size_t kVentana = 2400;
    std::vector<double> frecuencias;
    for (size_t v = desde; v + kVentana <= hasta; v += kVentana) {
        int cruces = 0;
        int signo = 0;
        for (size_t i = v; i < v + kVentana; ++i) {
            const int s = toma[i] > 0.01f ? 1 : toma[i] < -0.01f ? -1 : 0;
            if (s != 0 && signo != 0 && s != signo) ++cruces;
            if (s != 0) signo = s;
        }
        frecuencias.push_back(cruces / 2.0 / (double(kVentana) / 48000.0));
    }
    ASSERT_FALSE(frecuencias.empty());
    std::nth_element(frecuencias.begin(), frecuencias.begin() + frecuencias.size() / 2,
                     frecuencias.end());
    EXPECT_NEAR(frecuencias[frecuencias.size() / 2], 440.0, 10.0);
}

TEST_F(SonidoReal, CalibraLaLatenciaPorElMonitor) {
    Manejo m(vn_crear(48000, 0));
    ASSERT_STREQ(vn_ultimo_error(m), "");
    ASSERT_EQ(vn_calibrar_iniciar(m), 0);
    double latencia = 0.0, dispersion = 0.0;
    int32_t estado = 0;
    ASSERT_TRUE(esperar(
        [&] { return (estado = vn_calibrar_estado(m, &latencia, &dispersion)) != 0; }, 30000));
    // The figure the test command reports for this machine's sound server
    // (the latency in seconds, its spread already in milliseconds).
    std::printf("latencia calibrada: %.1f ms, dispersion %.2f ms\n", latencia * 1e3, dispersion);
    ASSERT_EQ(estado, 1) << vn_ultimo_error(m);
    EXPECT_GT(latencia, 0.0);
    EXPECT_LT(latencia, 0.5);
}

}  // namespace
