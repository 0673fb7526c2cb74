// The engine's echo stage: delay, batching, switching and the bypass for a
// running latency calibration.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dsp/etapa_eco.h"

namespace {

constexpr int32_t kTasa = 48000;

// Interleaved (microphone, reference) pairs where the microphone is the
// reference delayed by `retardo` samples and halved: a pure echo.
struct Fuente {
    explicit Fuente(int64_t retardo) : retardo(retardo), ref(static_cast<size_t>(20 * kTasa)) {
        std::mt19937 gen(4);
        std::normal_distribution<float> n(0.0f, 0.1f);
        for (auto& v : ref) v = n(gen);
    }
    std::vector<float> pares(int64_t cuenta) {
        std::vector<float> p;
        for (int64_t i = 0; i < cuenta; ++i, ++pos) {
            p.push_back(pos >= retardo ? 0.5f * ref[static_cast<size_t>(pos - retardo)] : 0.0f);
            p.push_back(ref[static_cast<size_t>(pos)]);
        }
        return p;
    }
    int64_t retardo;
    int64_t pos = 0;
    std::vector<float> ref;
};

struct Banco {
    vn::EtapaEco etapa{kTasa};
    std::vector<float> voz;
    int64_t producidas = 0;
    std::atomic<float> atenuacion{0.0f};
    void pasar(const std::vector<float>& pares, vn::ControlEco c) {
        etapa.etapa_eco(pares.data(), static_cast<int64_t>(pares.size() / 2), producidas, voz, c,
                        atenuacion);
    }
};

}  // namespace

struct CasoRetardo {
    double latencia;
    int64_t retardo;
};

TEST(EcoEtapa, RetardoDeLaReferencia) {
    const CasoRetardo casos[] = {
        {0.005, 0},
        {0.0, 0},
        {-1.0, 0},
        {0.1, 4560},
        {0.2, 9360},
        {0.0052083, 10},  // 250.0 − 240
        {1.99, 95280},
        {3.0, 2 * kTasa - 1},
        {1e300, 2 * kTasa - 1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : casos)
        EXPECT_EQ(vn::EtapaEco::retardo_para(kTasa, c.latencia), c.retardo) << c.latencia;
    // Halves round away from zero: 0.1000104 s is 4800.5 samples.
    EXPECT_EQ(vn::EtapaEco::retardo_para(kTasa, 4800.5 / kTasa), 4801 - 240);
}

TEST(EcoEtapa, LaVozLimpiaLlegaEnBloquesDe256) {
    Banco b;
    Fuente f(0);
    b.pasar(f.pares(300), {true, 0.0, false});
    EXPECT_EQ(b.voz.size(), 256u);
    EXPECT_EQ(b.producidas, 256);
    EXPECT_EQ(b.etapa.pendientes(), 44);
    b.pasar(f.pares(212), {true, 0.0, false});
    EXPECT_EQ(b.voz.size(), 512u);
    EXPECT_EQ(b.etapa.pendientes(), 0);
}

TEST(EcoEtapa, ApagarEntregaLosPendientesSinLimpiar) {
    Banco b;
    Fuente f(0);
    const auto primeros = f.pares(100);
    b.pasar(primeros, {true, 0.0, false});
    ASSERT_TRUE(b.voz.empty());
    ASSERT_EQ(b.etapa.pendientes(), 100);
    b.atenuacion = 7.5f;  // stands for an earlier published value
    const auto despues = f.pares(10);
    b.pasar(despues, {false, 0.0, false});
    ASSERT_EQ(b.voz.size(), 110u);
    EXPECT_EQ(b.producidas, 110);
    for (size_t i = 0; i < 100; ++i) EXPECT_EQ(b.voz[i], primeros[2 * i]) << i;
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(b.voz[100 + i], despues[2 * i]) << i;
    EXPECT_EQ(b.etapa.pendientes(), 0);
    EXPECT_EQ(b.atenuacion.load(), 7.5f);
}

TEST(EcoEtapa, ConvergeConElRetardoMedido) {
    // 120 ms round trip: the stage delays the reference by 120 − 5 ms, and
    // the filter takes up the remaining 5 ms.
    const double latencia = 0.12;
    Banco b;
    Fuente f(static_cast<int64_t>(latencia * kTasa));
    for (int ciclo = 0; ciclo < 1000; ++ciclo) b.pasar(f.pares(192), {true, latencia, false});
    ASSERT_NE(b.etapa.cancelador(), nullptr);
    EXPECT_EQ(b.etapa.retardo(), 5760 - 240);
    EXPECT_GT(b.atenuacion.load(), 30.0f);
    // Output energy over the last second against the echo it replaced.
    double e = 0.0;
    for (size_t i = b.voz.size() - kTasa; i < b.voz.size(); ++i) e += b.voz[i] * b.voz[i];
    double m = 0.0;
    for (int64_t i = f.pos - kTasa - 256; i < f.pos - 256; ++i)
        m += 0.25 * f.ref[static_cast<size_t>(i - f.retardo)] *
             f.ref[static_cast<size_t>(i - f.retardo)];
    EXPECT_GT(10.0 * std::log10(m / e), 30.0);
}

TEST(EcoEtapa, CambiarLaLatenciaReiniciaYApagarNo) {
    Banco b;
    Fuente f(4800);
    for (int ciclo = 0; ciclo < 600; ++ciclo) b.pasar(f.pares(192), {true, 0.1, false});
    const int64_t adaptados = b.etapa.cancelador()->bloques();
    ASSERT_GT(adaptados, 281);
    ASSERT_GT(b.atenuacion.load(), 0.0f);

    // Off and on again at the same latency keeps the filter.
    b.pasar(f.pares(192), {false, 0.1, false});
    b.pasar(f.pares(100), {true, 0.1, false});
    EXPECT_EQ(b.etapa.cancelador()->bloques(), adaptados);

    // A new latency resets it: all adaptation lost, estimate back to 0.
    b.pasar(f.pares(100), {true, 0.2, false});
    EXPECT_EQ(b.etapa.retardo(), 9360);
    EXPECT_EQ(b.etapa.cancelador()->bloques(), 0);
    EXPECT_EQ(b.atenuacion.load(), 0.0f);
}

TEST(EcoEtapa, UnaCalibracionEnCursoPasaElMicroTalCual) {
    Banco b;
    Fuente f(0);
    b.pasar(f.pares(50), {true, 0.0, false});
    const auto pares = f.pares(192);
    b.atenuacion = 3.0f;
    b.pasar(pares, {true, 0.0, true});
    // The 50 pending samples first, then the new ones, all uncleaned and at
    // once: the clicks must reach the analysis with their echo.
    ASSERT_EQ(b.voz.size(), 242u);
    for (size_t i = 0; i < 192; ++i) EXPECT_EQ(b.voz[50 + i], pares[2 * i]);
    EXPECT_EQ(b.atenuacion.load(), 3.0f);
}
