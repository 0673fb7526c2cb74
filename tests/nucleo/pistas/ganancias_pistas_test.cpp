// The stem mixer against its per-frame formula: ramps, routing of the lead
// vocal, clamping of gains.
#include "pistas/ganancias_pistas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vn::GananciasPistas;

namespace {

// A block of `n` frames of constant 16-bit stereo values.
std::vector<int16_t> constante(int n, int16_t izq, int16_t der) {
    std::vector<int16_t> v(2 * n);
    for (int i = 0; i < n; ++i) v[2 * i] = izq, v[2 * i + 1] = der;
    return v;
}

}  // namespace

TEST(GananciasPistas, RampaDeUnoACeroYLuegoSilencio) {
    GananciasPistas g;
    const auto s0 = constante(100, 16384, -16384);
    const int16_t* fuentes[3] = {s0.data(), nullptr, nullptr};
    std::vector<float> izq(100, 7.0f), der(100, 7.0f);
    g.mezclar(fuentes, 100, izq.data(), der.data(), nullptr, nullptr);  // steady at 1
    for (int j = 0; j < 100; ++j) ASSERT_FLOAT_EQ(izq[j], 0.5f);
    g.fijar(0, 0.0f);
    g.mezclar(fuentes, 100, izq.data(), der.data(), nullptr, nullptr);
    for (int j = 0; j < 100; ++j) {
        ASSERT_NEAR(izq[j], 0.5f * (1.0f - j / 100.0f), 1e-6) << j;
        ASSERT_NEAR(der[j], -0.5f * (1.0f - j / 100.0f), 1e-6) << j;
    }
    g.mezclar(fuentes, 100, izq.data(), der.data(), nullptr, nullptr);
    for (int j = 0; j < 100; ++j) ASSERT_EQ(izq[j], 0.0f);
}

TEST(GananciasPistas, VozAparteOEnElParPrincipal) {
    GananciasPistas g;
    g.fijar(1, 1.0f);
    g.fijar(2, 0.5f);
    // Let the ramps from the defaults (0 for stems 1 and 2) settle.
    const auto s0 = constante(64, 3276, 3276), s1 = constante(64, 6553, -6553),
               s2 = constante(64, 16384, 16384);
    const int16_t* fuentes[3] = {s0.data(), s1.data(), s2.data()};
    std::vector<float> izq(64), der(64), vi(64), vd(64);
    g.mezclar(fuentes, 64, izq.data(), der.data(), vi.data(), vd.data());

    g.mezclar(fuentes, 64, izq.data(), der.data(), vi.data(), vd.data());
    const float a = 3276 / 32768.0f, v = 6553 / 32768.0f, c = 0.5f * 16384 / 32768.0f;
    for (int j = 0; j < 64; ++j) {
        ASSERT_NEAR(izq[j], a + c, 1e-6);
        ASSERT_NEAR(vi[j], v, 1e-6);
        ASSERT_NEAR(vd[j], -v, 1e-6);
    }
    // Without a voice pair (or with only half of one) stem 1 joins the main pair.
    g.mezclar(fuentes, 64, izq.data(), der.data(), vi.data(), nullptr);
    for (int j = 0; j < 64; ++j) {
        ASSERT_NEAR(izq[j], a + c + v, 1e-6);
        ASSERT_NEAR(der[j], a + c - v, 1e-6);
    }
}

TEST(GananciasPistas, FijarLimitaAlRangoEIgnoraPistasAjenas) {
    GananciasPistas g;
    EXPECT_EQ(g.ganancia(0), 1.0f);
    EXPECT_EQ(g.ganancia(1), 0.0f);
    struct {
        int pista;
        float pedida, guardada;
    } casos[] = {
        {1, 3.5f, 2.0f}, {1, -1.0f, 0.0f}, {2, 0.75f, 0.75f}, {0, 5.0f, 2.0f}, {0, NAN, 0.0f}};
    for (auto c : casos) {
        g.fijar(c.pista, c.pedida);
        EXPECT_EQ(g.ganancia(c.pista), c.guardada) << c.pista << " " << c.pedida;
    }
    g.fijar(3, 1.0f);
    g.fijar(-1, 1.0f);
    EXPECT_EQ(g.ganancia(3), 0.0f);
    g.reiniciar();
    EXPECT_EQ(g.ganancia(0), 1.0f);
    EXPECT_EQ(g.ganancia(2), 0.0f);
}

TEST(GananciasPistas, RampaPorTramaIgualALaFormulaConBloquesImpares) {
    // Odd block lengths and odd values: the vectorised loop must still give
    // exactly the per-frame gain b + (c - b) j / n.
    GananciasPistas g;
    std::vector<int16_t> s(2 * 37);
    for (int i = 0; i < 74; ++i) s[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    const int16_t* fuentes[3] = {s.data(), nullptr, nullptr};
    std::vector<float> izq(37), der(37);
    g.fijar(0, 1.7f);
    g.mezclar(fuentes, 37, izq.data(), der.data(), nullptr, nullptr);
    for (int j = 0; j < 37; ++j) {
        const float gan = (1.0f + (1.7f - 1.0f) * j / 37.0f) / 32768.0f;
        ASSERT_NEAR(izq[j], s[2 * j] * gan, 1e-5) << j;
        ASSERT_NEAR(der[j], s[2 * j + 1] * gan, 1e-5) << j;
    }
}
