// The calibration click and its analysis: the documented cases, and
// synthetic recordings across the delays a real set-up shows, with room
// echo and noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "calibracion/analizar_clics.h"
#include "calibracion/clic.h"

namespace {

constexpr int32_t R = 48000;
// The onset crosses 0.3 × the peak of the difference 37 samples into a
// clean click.
constexpr double kDesfase = 37.0 / R;

std::vector<int64_t> posiciones(const vn::PlanClics& p) {
    std::vector<int64_t> v;
    for (int k = 0; k < vn::PlanClics::kCantidad; ++k) v.push_back(p.posicion(k));
    return v;
}

// A recording of the window with click k placed `retardos[k]` samples
// after its position, through the impulse response `h`.
std::vector<float> grabacion(const std::vector<int64_t>& retardos, const std::vector<float>& h) {
    const auto plan = vn::PlanClics::para(R);
    const auto clic = vn::generar_clic(R);
    std::vector<float> x(static_cast<size_t>(plan.ventana), 0.0f);
    for (size_t k = 0; k < retardos.size(); ++k) {
        const int64_t inicio = plan.posicion(static_cast<int32_t>(k)) + retardos[k];
        for (size_t j = 0; j < h.size(); ++j) {
            if (h[j] == 0.0f) continue;
            for (size_t i = 0; i < clic.size(); ++i) {
                const int64_t t = inicio + static_cast<int64_t>(i + j);
                if (t < static_cast<int64_t>(x.size())) x[static_cast<size_t>(t)] += h[j] * clic[i];
            }
        }
    }
    return x;
}

// A small room: direct path 0.5, reflections at 3, 7 and 12 ms, a decaying
// diffuse tail of 0.3 s about 6 dB under the direct sound.
std::vector<float> habitacion() {
    std::vector<float> h(static_cast<size_t>(0.3 * R), 0.0f);
    h[0] = 0.5f;
    h[144] = -0.2f;
    h[336] = 0.15f;
    h[576] = -0.1f;
    std::mt19937 gen(3);
    std::normal_distribution<float> n(0.0f, 1.0f);
    for (size_t i = 600; i < h.size(); ++i)
        h[i] += 0.01f * n(gen) * std::exp(-6.9f * static_cast<float>(i) / (0.3f * R));
    return h;
}

void anadirRuido(std::vector<float>& x, float rms, uint32_t semilla) {
    std::mt19937 gen(semilla);
    std::normal_distribution<float> n(0.0f, rms);
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] +=
            n(gen) + 0.01f * static_cast<float>(std::sin(2 * pi * 50 * static_cast<double>(i) / R));
}

}  // namespace

TEST(Clic, CuatroMilisegundosDeSenoBajoHann) {
    const auto c = vn::generar_clic(R);
    ASSERT_EQ(c.size(), 192u);
    EXPECT_EQ(c.front(), 0.0f);
    EXPECT_NEAR(c.back(), 0.0f, 1e-7f);
    float pico = 0.0f;
    for (float v : c) pico = std::max(pico, std::fabs(v));
    EXPECT_LT(pico, 0.8f);
    EXPECT_GT(pico, 0.79f);
    EXPECT_EQ(vn::generar_clic(44100).size(), 176u);
    EXPECT_TRUE(vn::generar_clic(100).empty());  // 0.4 samples: no click at all
}

TEST(Clic, PlanA48k) {
    const auto p = vn::PlanClics::para(R);
    EXPECT_EQ(p.largo, 192);
    EXPECT_EQ(p.primero, 12000);
    EXPECT_EQ(p.separacion, 24000);
    EXPECT_EQ(p.ventana, 232800);
    EXPECT_EQ(p.busqueda, 28800);
    EXPECT_EQ(p.ruido, 4800);
    EXPECT_EQ(p.posicion(7), 12000 + 7 * 24000);
}

TEST(AnalizarClics, ClicsLimpiosA480Muestras) {
    const auto x = grabacion(std::vector<int64_t>(8, 480), {1.0f});
    const auto r = vn::analizar_clics(x.data(), static_cast<int64_t>(x.size()), R,
                                      posiciones(vn::PlanClics::para(R)));
    EXPECT_EQ(r.detectados, 8);
    EXPECT_DOUBLE_EQ(r.retardo_s, 517.0 / R);
    EXPECT_DOUBLE_EQ(r.dispersion_ms, 0.0);
    EXPECT_TRUE(r.fiable);
}

TEST(AnalizarClics, MedianaYDesviacionMediana) {
    // 10, 10, 10, 10, 12, 12, 18, 30 ms: median 12, deviations 0 0 2 2 2 2
    // 6 18, spread 2 ms.
    const std::vector<int64_t> ms = {10, 30, 10, 12, 18, 10, 12, 10};
    std::vector<int64_t> retardos;
    for (auto m : ms) retardos.push_back(m * R / 1000);
    const auto x = grabacion(retardos, {1.0f});
    const auto r = vn::analizar_clics(x.data(), static_cast<int64_t>(x.size()), R,
                                      posiciones(vn::PlanClics::para(R)));
    EXPECT_EQ(r.detectados, 8);
    EXPECT_NEAR(r.retardo_s, 0.012 + kDesfase, 1e-9);
    EXPECT_NEAR(r.dispersion_ms, 2.0, 1e-9);
    EXPECT_TRUE(r.fiable);
}

TEST(AnalizarClics, HacenFaltaCuatroDeOcho) {
    const auto plan = vn::PlanClics::para(R);
    const auto todos = posiciones(plan);
    const auto x = grabacion(std::vector<int64_t>(8, 480), {1.0f});
    // Only the first three (then four) clicks are in the recording: the
    // others are cut off by giving fewer samples.
    const auto tres = vn::analizar_clics(x.data(), plan.posicion(3), R, todos);
    EXPECT_EQ(tres.detectados, 3);
    EXPECT_FALSE(tres.fiable);
    EXPECT_EQ(tres.retardo_s, 0.0);
    EXPECT_EQ(tres.dispersion_ms, 0.0);
    const auto cuatro = vn::analizar_clics(x.data(), plan.posicion(4), R, todos);
    EXPECT_EQ(cuatro.detectados, 4);
    EXPECT_TRUE(cuatro.fiable);
    EXPECT_DOUBLE_EQ(cuatro.retardo_s, 517.0 / R);
    // Too short to hold anything at all.
    const auto nada = vn::analizar_clics(x.data(), 1, R, todos);
    EXPECT_EQ(nada.detectados, 0);
    EXPECT_FALSE(nada.fiable);
}

TEST(AnalizarClics, UnClicPorDebajoDeOchoVecesElRuidoNoCuenta) {
    // Before every click, 0.1 s of a full-scale-independent buzz whose
    // difference is a constant n; the clean click's difference peaks at m.
    // With 6n <= m < 8n no click is found, however loud; with m >= 8n all are.
    const auto clic = vn::generar_clic(R);
    float m = 0.0f;
    for (size_t i = 1; i < clic.size(); ++i) m = std::max(m, std::fabs(clic[i] - clic[i - 1]));
    const auto plan = vn::PlanClics::para(R);
    for (const auto& [n, esperados] : {std::pair{m / 7.0f, 0}, std::pair{m / 8.5f, 8}}) {
        auto x = grabacion(std::vector<int64_t>(8, 0), {1.0f});
        for (int k = 0; k < 8; ++k)
            for (int64_t i = plan.posicion(k) - plan.ruido; i < plan.posicion(k); ++i)
                x[static_cast<size_t>(i)] = (i % 2 ? 0.5f : -0.5f) * n;
        const auto r =
            vn::analizar_clics(x.data(), static_cast<int64_t>(x.size()), R, posiciones(plan));
        EXPECT_EQ(r.detectados, esperados) << "noise " << n << " peak " << m;
    }
}

struct CasoRetardo {
    int ms;
    bool sala;
};

class CalibracionSintetica : public ::testing::TestWithParam<CasoRetardo> {};

TEST_P(CalibracionSintetica, MideElRetardoMasElDesfaseDelDetector) {
    const auto [ms, con_sala] = GetParam();
    const int64_t d = static_cast<int64_t>(ms) * R / 1000;
    auto x =
        grabacion(std::vector<int64_t>(8, d), con_sala ? habitacion() : std::vector<float>{0.5f});
    if (con_sala) anadirRuido(x, 0.0015f, static_cast<uint32_t>(ms));
    const auto r = vn::analizar_clics(x.data(), static_cast<int64_t>(x.size()), R,
                                      posiciones(vn::PlanClics::para(R)));
    EXPECT_EQ(r.detectados, 8);
    EXPECT_TRUE(r.fiable);
    const double error_ms = (r.retardo_s - d / double(R) - kDesfase) * 1000.0;
    EXPECT_NEAR(error_ms, 0.0, 0.25) << ms << " ms";
    EXPECT_LE(r.dispersion_ms, 0.25);
    std::printf(
        "delay %3d ms %-10s measured %.3f ms, error vs delay+offset %+.3f ms, spread %.3f ms\n", ms,
        con_sala ? "room+noise" : "clean", r.retardo_s * 1000.0, error_ms, r.dispersion_ms);
}

INSTANTIATE_TEST_SUITE_P(Retardos, CalibracionSintetica,
                         ::testing::Values(CasoRetardo{20, false}, CasoRetardo{20, true},
                                           CasoRetardo{45, true}, CasoRetardo{100, false},
                                           CasoRetardo{100, true}, CasoRetardo{180, true},
                                           CasoRetardo{250, true}, CasoRetardo{333, true},
                                           CasoRetardo{450, false}, CasoRetardo{450, true}),
                         [](const auto& i) {
                             return std::to_string(i.param.ms) +
                                    (i.param.sala ? "ms_sala" : "ms_limpio");
                         });
