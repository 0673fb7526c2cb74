// The level, echo and room effects against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/efectos/eco.h"
#include "dsp/efectos/nivelador.h"
#include "dsp/efectos/params_efectos.h"
#include "dsp/efectos/reverberador.h"

namespace vn {
namespace {

double rms(const std::vector<float>& x, size_t desde, size_t hasta) {
    double s = 0.0;
    for (size_t i = desde; i < hasta; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(hasta - desde));
}

// A square wave keeps |x| constant, so the compressor's envelope settles on
// the amplitude and the gain can be computed by hand.
std::vector<float> cuadrada(size_t n, float amplitud) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = (i / 40) % 2 ? amplitud : -amplitud;
    return x;
}

TEST(Nivelar, MedianaLlevadaAlObjetivo) {
    struct Caso {
        float amplitud;
        float umbral_db;
    };
    for (const Caso c : {Caso{0.01f, -18.0f}, Caso{0.3f, -18.0f}, Caso{0.05f, -24.0f}}) {
        std::vector<float> x = cuadrada(48000, c.amplitud);
        nivelar(x, 48000, c.umbral_db, 3.0f, false);
        EXPECT_NEAR(rms(x, 0, x.size()), std::pow(10.0, c.umbral_db / 20.0), 1e-4)
            << c.amplitud << " " << c.umbral_db;
    }
}

TEST(Nivelar, GananciaLimitadaA20) {
    // 0.004 RMS passes the gate but would need a gain of 31 to reach -18 dB.
    std::vector<float> x = cuadrada(4800, 0.004f);
    nivelar(x, 48000, -18.0f, 3.0f, false);
    EXPECT_NEAR(std::fabs(x[100]), 0.08f, 1e-6);
}

TEST(Nivelar, ComprimeLoQueSuperaSeisDbSobreElObjetivo) {
    // 60 % of the windows at 0.01, then 40 % at 0.04: the median is 0.01, so
    // the gain is 10^(-18/20) / 0.01 and the loud part reaches 0.5036, above
    // the threshold 10^(-12/20); 3:1 brings it to 0.5036 · (0.5036/0.2512)^(-2/3).
    std::vector<float> x = cuadrada(28800, 0.01f);
    const std::vector<float> fuerte = cuadrada(19200, 0.04f);
    x.insert(x.end(), fuerte.begin(), fuerte.end());
    std::vector<float> sin_compresor = x;
    nivelar(x, 48000, -18.0f, 3.0f, true);
    nivelar(sin_compresor, 48000, -18.0f, 3.0f, false);

    const double g = std::pow(10.0, -18.0 / 20.0) / 0.01;
    const double umbral = std::pow(10.0, -12.0 / 20.0);
    const double alto = 0.04 * g;
    EXPECT_NEAR(std::fabs(sin_compresor.back()), alto, 1e-4);
    EXPECT_NEAR(std::fabs(x.back()), alto * std::pow(alto / umbral, 1.0 / 3.0 - 1.0), 1e-3);
    // The quiet part stays below the threshold and is not touched.
    EXPECT_NEAR(std::fabs(x[20000]), 0.01 * g, 1e-5);
}

TEST(Nivelar, RecorteSuaveSobre09) {
    // Already at the target, so the gain is 1 and only the clip acts.
    const float objetivo = std::pow(10.0f, -18.0f / 20.0f);
    std::vector<float> x = cuadrada(4800, objetivo);
    x[1000] = 0.95f;
    x[1001] = -1.5f;
    x[1002] = 0.9f;
    nivelar(x, 48000, -18.0f, 1.0f, false);
    EXPECT_NEAR(x[1000], 0.9f + 0.1f * std::tanh(0.5f), 1e-5);
    EXPECT_NEAR(x[1001], -(0.9f + 0.1f * std::tanh(6.0f)), 1e-5);
    EXPECT_FLOAT_EQ(x[1002], 0.9f);
}

TEST(Nivelar, SinVentanaSobreLaPuertaNoCambiaNada) {
    for (std::vector<float> x : {std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.003f),
                                 std::vector<float>(479, 0.95f)}) {
        const std::vector<float> antes = x;
        nivelar(x, 48000, -18.0f, 3.0f, true);
        EXPECT_EQ(x, antes);
    }
}

TEST(Eco, RespuestaAlImpulso) {
    struct Caso {
        float ms;
        float realimentacion;
        size_t retardo;
        float segunda;  // level of the second repeat relative to the mix
    };
    // At 1000 Hz a delay of 10 ms is 10 samples; the low-pass gives each
    // repeat 0.7 of the one before times the feedback.
    for (const Caso c : {Caso{10.0f, 0.5f, 10, 0.7f * 0.5f}, Caso{10.0f, 1.5f, 10, 0.7f * 0.9f},
                         Caso{0.0f, 0.0f, 1, 0.0f}, Caso{-5.0f, 0.3f, 1, 0.0f}}) {
        std::vector<float> x(100, 0.0f);
        x[0] = 1.0f;
        eco(x, 1000, c.ms, c.realimentacion, 0.5f);
        EXPECT_FLOAT_EQ(x[0], 1.0f) << c.ms;
        EXPECT_FLOAT_EQ(x[c.retardo], 0.5f) << c.ms;
        if (c.retardo > 1) {
            EXPECT_NEAR(x[2 * c.retardo], 0.5f * c.segunda, 1e-6) << c.ms;
        }
        for (size_t i = 1; i < c.retardo; ++i) EXPECT_EQ(x[i], 0.0f);
    }
}

TEST(Eco, RetardoALaTasa) {
    EXPECT_EQ(Eco(48000, 320.0f, 0.3f, 1.0f).retardo(), 15360u);
    EXPECT_EQ(Eco(44100, 0.0f, 0.3f, 1.0f).retardo(), 1u);
}

TEST(Eco, SinMezclaNoHaceNada) {
    std::vector<float> x(1000, 0.25f);
    eco(x, 48000, 320.0f, 0.3f, 0.0f);
    EXPECT_EQ(x, std::vector<float>(1000, 0.25f));
}

// Regression: a delay of 1e30 ms sized the delay line from it.
TEST(Eco, RetardoDesmesuradoNoReservaSinLimite) {
    EXPECT_EQ(Eco(48000, 1e30f, 0.3f, 1.0f).retardo(), 96000u);
    EXPECT_EQ(Eco(48000, std::numeric_limits<float>::quiet_NaN(), 0.3f, 1.0f).retardo(), 1u);
}

TEST(Reverberador, LongitudesDeLosPeines) {
    const Reverberador a(44100, 0.7f, 0.4f, 0.18f);
    const int izq[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a.longitud_peine(0, i), size_t(izq[i]));
        EXPECT_EQ(a.longitud_peine(1, i), size_t(izq[i] + 23));
    }
    EXPECT_EQ(Reverberador(48000, 0.7f, 0.4f, 0.18f).longitud_peine(0, 0), 1214u);
}

TEST(Reverberador, SinMezclaLasSalidasSonLaVoz) {
    std::vector<float> voz(4800, 0.0f);
    voz[0] = 1.0f;
    std::vector<float> izq = voz, der = voz;
    reverberar(voz, 48000, 0.7f, 0.4f, 0.0f, izq, der);
    EXPECT_EQ(izq, voz);
    EXPECT_EQ(der, voz);
}

TEST(Reverberador, ColaEstereoQueCreceConLaSala) {
    std::vector<float> voz(96000, 0.0f);
    voz[0] = 1.0f;
    auto cola = [&](float sala) {
        std::vector<float> izq = voz, der = voz;
        reverberar(voz, 44100, sala, 0.4f, 0.5f, izq, der);
        EXPECT_EQ(izq[0], 1.0f) << "the dry voice stays at unity";
        for (int i = 1; i < 1116; ++i) EXPECT_EQ(izq[i], 0.0f) << "before the shortest comb";
        EXPECT_NE(izq, der) << "no cross-feed, different tunings";
        return rms(izq, 44100, 96000);
    };
    EXPECT_LT(cola(0.0f), cola(0.5f));
    EXPECT_LT(cola(0.5f), cola(1.0f));
    EXPECT_EQ(cola(5.0f), cola(1.0f)) << "a room above 1 acts as 1";
    EXPECT_EQ(cola(-1.0f), cola(0.0f)) << "a negative room acts as the smallest";
}

TEST(ParamsEfectos, SaneadosLimitaYReponeLosNoFinitos) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ParamsEfectos p;
    p.correccion = 7.0f;
    p.suavizado_ms = inf;
    p.umbral_db = -inf;
    p.proporcion = nan;
    p.eco_mezcla = 1e30f;
    p.eco_ms = 1e30f;
    p.eco_realimentacion = nan;
    p.reverb_mezcla = -2.0f;
    p.sala = 1e9f;
    p.amortiguacion = nan;
    p.armonia = 2.0f;
    const ParamsEfectos s = saneados(p);
    const ParamsEfectos d;
    EXPECT_EQ(s.correccion, 1.0f);
    EXPECT_EQ(s.suavizado_ms, d.suavizado_ms);
    EXPECT_EQ(s.umbral_db, d.umbral_db);
    EXPECT_EQ(s.proporcion, d.proporcion);
    EXPECT_EQ(s.eco_mezcla, 1.0f);
    EXPECT_EQ(s.eco_ms, kEcoMsMax);
    EXPECT_EQ(s.eco_realimentacion, d.eco_realimentacion);
    EXPECT_EQ(s.reverb_mezcla, 0.0f);
    EXPECT_EQ(s.sala, 1.0f);
    EXPECT_EQ(s.amortiguacion, d.amortiguacion);
    EXPECT_EQ(s.armonia, 2.0f) << "above 1 keeps its meaning (full harmony level)";
}

}  // namespace
}  // namespace vn
