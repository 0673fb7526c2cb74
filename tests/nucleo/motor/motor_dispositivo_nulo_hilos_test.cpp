// The null device's pacing and the test loopback it can carry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "motor/dispositivo_nulo.h"
#include "motor/lazo_prueba.h"

namespace {

struct Contador {
    std::atomic<int64_t> tramas{0};
    std::atomic<bool> con_micro{true};
    static void retorno(void* u, float* salida, const float* entrada, int32_t n) {
        auto* c = static_cast<Contador*>(u);
        c->tramas.fetch_add(n);
        if (entrada == nullptr) c->con_micro.store(false);
        for (int32_t i = 0; i < 2 * n; ++i) salida[i] = 0.5f;
    }
};

// Absolute deadlines: one period of frames per 10 ms, the first at once, so
// the device is never ahead of real time, and it keeps calling until closed.
// How close it keeps to real time is a figure of banco_dispositivo_nulo_bench:
// a busy machine only makes it late, by as long as it holds the thread back.
TEST(DispositivoNulo, LlamaUnaVezPorPeriodoATiempoReal) {
    vn::DispositivoNulo d;
    Contador c;
    vn::ConfigDispositivo config;
    config.retorno = &Contador::retorno;
    config.usuario = &c;
    ASSERT_TRUE(d.iniciar());
    ASSERT_TRUE(d.abrir(config, true));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(d.arrancar());
    // It keeps calling: 50 periods come, however late a busy machine makes
    // them. Read each time with the time it was read at, so that no count
    // runs ahead of the periods due by then.
    constexpr int64_t kPeriodos = 50;
    const auto limite = t0 + std::chrono::seconds(30);
    int64_t tramas = 0;
    double s = 0.0;
    while (true) {
        tramas = c.tramas.load();
        s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LE(static_cast<double>(tramas), (s * 100 + 1) * 480) << "ahead of real time";
        if (tramas >= kPeriodos * 480 || std::chrono::steady_clock::now() > limite) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    d.cerrar();
    const int64_t despues = c.tramas.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(c.tramas.load(), despues);  // no callback once closed
    EXPECT_EQ(tramas % 480, 0);
    EXPECT_GE(tramas, kPeriodos * 480);
    EXPECT_TRUE(c.con_micro.load());
}

TEST(LazoPrueba, RetardoGananciaReflejosYRuido) {
    const vn::OpcionesLazo o = vn::OpcionesLazo::leer(
        "retardo_ms=25;ganancia=0.5,eco=0.2,sala_ms=40,ruido=0,x=3,semilla=9");
    EXPECT_DOUBLE_EQ(o.retardo_s, 0.025);
    EXPECT_DOUBLE_EQ(o.ganancia, 0.5);
    EXPECT_DOUBLE_EQ(o.eco, 0.2);
    EXPECT_DOUBLE_EQ(o.sala_s, 0.04);
    vn::LazoPrueba lazo(o, 48000, 480);
    EXPECT_EQ(lazo.retardo(), 1200);
    // An impulse at frame 0 returns at 1200 with gain 0.5, then reflections
    // within 40 ms, none stronger than 0.2, then nothing.
    std::vector<float> salida(960, 0.0f), micro(480);
    salida[0] = salida[1] = 1.0f;
    std::vector<float> oido;
    for (int b = 0; b < 10; ++b) {
        lazo.microfono(micro.data(), 480);
        oido.insert(oido.end(), micro.begin(), micro.end());
        lazo.reproducido(salida.data(), 480);
        std::fill(salida.begin(), salida.end(), 0.0f);
    }
    for (int i = 0; i < 1200; ++i) ASSERT_EQ(oido[i], 0.0f) << i;
    EXPECT_FLOAT_EQ(oido[1200], 0.5f);
    int reflejos = 0;
    for (int i = 1201; i < 4800; ++i) {
        ASSERT_LE(std::fabs(oido[i]), 0.2f + 1e-6f);
        if (i > 1200 + 1920) {
            ASSERT_EQ(oido[i], 0.0f) << i;
        }
        reflejos += oido[i] != 0.0f;
    }
    EXPECT_GT(reflejos, 20);

    // Noise of the asked RMS, and a delay shorter than a period is raised to it.
    vn::LazoPrueba ruido(vn::OpcionesLazo::leer("retardo_ms=1,ruido=0.01"), 48000, 480);
    EXPECT_EQ(ruido.retardo(), 480);
    std::vector<float> x(48000);
    for (int b = 0; b < 100; ++b) ruido.microfono(x.data() + 480 * b, 480);
    double s = 0;
    for (float v : x) s += static_cast<double>(v) * v;
    EXPECT_NEAR(std::sqrt(s / 48000), 0.01, 0.0005);
}

}  // namespace
