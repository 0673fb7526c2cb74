// The echo canceller on synthetic rooms with accompaniment made by sox, a
// near-end talker made by espeak-ng, and its documented edge cases. The
// rooms are applied by sox's FIR filter; the canceller runs through the
// engine's echo stage exactly as the worker calls it (pieces of one 4 ms
// cycle, the played output as reference, the latency as the delay).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/cancelador_eco.h"
#include "dsp/etapa_eco.h"
#include "soporte/eco_senales.h"

using namespace velisto::prueba;

namespace {

constexpr double kLatencia = 0.1;  // round trip of the simulated device
constexpr int64_t kCiclo = 192;    // samples per worker cycle at 48 kHz
constexpr size_t S = kTasaEco;     // one second of samples

// The microphone of a loudspeaker set-up: the played output through the
// room `h`, arriving `kLatencia` seconds after it was played. The room's
// 240-sample pre-delay makes up the 5 ms the stage leads the reference by.
std::vector<float> eco(const std::vector<float>& salida, const std::vector<float>& h,
                       const std::string& nombre) {
    const auto filtrada = filtrar(salida, h, nombre);
    const int64_t d = vn::EtapaEco::retardo_para(kTasaEco, kLatencia);
    std::vector<float> micro(salida.size(), 0.0f);
    for (size_t i = static_cast<size_t>(d); i < micro.size(); ++i) micro[i] = filtrada[i - d];
    return micro;
}

struct Pasada {
    std::vector<float> voz;         // what the stage appended
    std::vector<float> estimacion;  // the published estimate after each cycle
};

Pasada pasar(const std::vector<float>& micro, const std::vector<float>& salida) {
    vn::EtapaEco etapa(kTasaEco);
    std::atomic<float> atenuacion{0.0f};
    Pasada p;
    p.voz.reserve(micro.size());
    int64_t producidas = 0;
    std::vector<float> pares;
    for (size_t i = 0; i < micro.size(); i += kCiclo) {
        pares.clear();
        for (size_t j = i; j < i + kCiclo && j < micro.size(); ++j) {
            pares.push_back(micro[j]);
            pares.push_back(salida[j]);
        }
        etapa.etapa_eco(pares.data(), static_cast<int64_t>(pares.size() / 2), producidas, p.voz,
                        {true, kLatencia, false}, atenuacion);
        p.estimacion.push_back(atenuacion.load());
    }
    EXPECT_EQ(producidas, static_cast<int64_t>(p.voz.size()));
    return p;
}

struct Sala {
    const char* nombre;
    double rt60;
    double cola_db;
};

}  // namespace

class EcoEnSala : public ::testing::TestWithParam<Sala> {};

TEST_P(EcoEnSala, AtenuaAlMenos20dBYaConvergido) {
    const Sala sala_ = GetParam();
    const auto salida = leerMono(rutaAcompanamiento());
    ASSERT_EQ(salida.size(), 12 * S);
    const auto micro = eco(salida, sala(sala_.rt60, sala_.cola_db), sala_.nombre);
    const Pasada p = pasar(micro, salida);
    ASSERT_GE(p.voz.size(), 12 * S - 255);

    // Converged: the last four seconds.
    const double lograda = decibelios(energia(micro, 8 * S, 12 * S), energia(p.voz, 8 * S, 12 * S));
    EXPECT_GE(lograda, 20.0) << sala_.nombre;
    // The estimate's own window is about 50 blocks; compare it with what
    // was achieved over the last half second.
    const double reciente =
        decibelios(energia(micro, 11 * S + S / 2, 12 * S), energia(p.voz, 11 * S + S / 2, 12 * S));
    const double estimada = p.estimacion.back();
    EXPECT_NEAR(estimada, reciente, 3.0) << sala_.nombre;
    RecordProperty("lograda_db", std::to_string(lograda));
    RecordProperty("estimada_db", std::to_string(estimada));
    std::printf("%s: achieved %.1f dB over 8-12 s, %.1f dB over the last 0.5 s, estimate %.1f dB\n",
                sala_.nombre, lograda, reciente, estimada);
}

INSTANTIATE_TEST_SUITE_P(Salas, EcoEnSala,
                         ::testing::Values(Sala{"corta", 0.1, -6.0}, Sala{"larga", 0.4, -3.0}),
                         [](const auto& i) { return std::string(i.param.nombre); });

TEST(EcoDobleHabla, LaVozCercanaPierdeComoMuchoUnDecibelio) {
    const auto salida = leerMono(rutaAcompanamiento());
    const auto voz = leerMono(rutaVozCercana());
    ASSERT_EQ(salida.size(), 12 * S);
    ASSERT_GT(voz.size(), 2 * S);
    const auto solo_eco = eco(salida, sala(0.1, -6.0), "doble_habla");

    // The talker starts at 7 s, once the canceller has converged on echo.
    const size_t desde = 7 * S, hasta = desde + voz.size();
    ASSERT_LT(hasta, salida.size());
    std::vector<float> cercana(salida.size(), 0.0f);
    for (size_t i = 0; i < voz.size(); ++i) cercana[desde + i] = voz[i];
    std::vector<float> micro = solo_eco;
    for (size_t i = 0; i < micro.size(); ++i) micro[i] += cercana[i];
    // The echo is as loud as the voice: a hard double-talk case.
    EXPECT_NEAR(decibelios(energia(solo_eco, desde, hasta), energia(cercana, desde, hasta)), 0.0,
                6.0);

    const Pasada p = pasar(micro, salida);

    // The talker's share of the output: its projection onto the voice.
    double vv = 0.0, sv = 0.0;
    for (size_t i = desde; i < hasta; ++i) {
        vv += static_cast<double>(cercana[i]) * cercana[i];
        sv += static_cast<double>(p.voz[i]) * cercana[i];
    }
    const double perdida = -20.0 * std::log10(sv / vv);
    EXPECT_LE(std::fabs(perdida), 1.0);
    // Everything else in the output is echo the filter let through; it must
    // not have been wrecked by adapting on the talker.
    std::vector<float> residuo(p.voz.size());
    for (size_t i = 0; i < residuo.size(); ++i) residuo[i] = p.voz[i] - cercana[i];
    const double durante =
        decibelios(energia(solo_eco, desde, hasta), energia(residuo, desde, hasta));
    EXPECT_GE(durante, 15.0);
    // And the output level during double talk is the talker's, within 1 dB.
    EXPECT_NEAR(decibelios(energia(p.voz, desde, hasta), vv), 0.0, 1.0);
    std::printf("double talk: voice loss %.2f dB, echo attenuation while talking %.1f dB\n",
                perdida, durante);
}

TEST(EcoCancelador, ReferenciaMudaNoAdaptaYDevuelveElMicro) {
    vn::CanceladorEco c;
    std::vector<float> micro(256), ref(256, 1e-4f), salida(256);  // Er = 2.56e-6
    std::mt19937 gen(5);
    std::normal_distribution<float> n(0.0f, 0.1f);
    for (int b = 0; b < 50; ++b) {
        for (auto& v : micro) v = n(gen);
        c.procesar_bloque(micro.data(), ref.data(), salida.data());
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(salida[static_cast<size_t>(i)], micro[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(c.bloques(), 0);
    EXPECT_EQ(c.atenuacion(), 0.0f);
}

TEST(EcoCancelador, EcoPuroConvergeYLaEstimacionSubeTrasElCalentamiento) {
    vn::CanceladorEco c;
    std::mt19937 gen(9);
    std::normal_distribution<float> n(0.0f, 0.1f);
    std::vector<float> ref(256 * 400 + 300);
    for (auto& v : ref) v = n(gen);
    std::vector<float> salida(256);
    std::vector<float> micro(256);
    double primero = 0, ultimo = 0;
    for (int b = 0; b < 400; ++b) {
        const float* r = &ref[300 + static_cast<size_t>(b) * 256];
        for (int i = 0; i < 256; ++i) micro[static_cast<size_t>(i)] = 0.5f * r[i - 37];
        c.procesar_bloque(micro.data(), r, salida.data());
        const double e = energia(salida, 0, 256);
        if (b == 0) primero = e;
        ultimo = e;
        if (b < 280) {
            EXPECT_EQ(c.atenuacion(), 0.0f) << "block " << b;
        }
    }
    EXPECT_EQ(c.bloques(), 400);
    EXPECT_LT(ultimo, primero * 1e-4);
    EXPECT_GT(c.atenuacion(), 40.0f);
}

TEST(EcoCancelador, ReiniciarOlvidaLoAprendido) {
    vn::CanceladorEco c;
    std::mt19937 gen(2);
    std::normal_distribution<float> n(0.0f, 0.1f);
    std::vector<float> ref(256), micro(256), salida(256);
    for (int b = 0; b < 300; ++b) {
        for (auto& v : ref) v = n(gen);
        for (int i = 0; i < 256; ++i)
            micro[static_cast<size_t>(i)] = 0.5f * ref[static_cast<size_t>(i)];
        c.procesar_bloque(micro.data(), ref.data(), salida.data());
    }
    ASSERT_GT(c.atenuacion(), 0.0f);
    c.reiniciar();
    EXPECT_EQ(c.bloques(), 0);
    EXPECT_EQ(c.atenuacion(), 0.0f);
    // After a reset the echo estimate is zero: the full echo comes through.
    for (auto& v : ref) v = n(gen);
    for (int i = 0; i < 256; ++i)
        micro[static_cast<size_t>(i)] = 0.5f * ref[static_cast<size_t>(i)];
    c.procesar_bloque(micro.data(), ref.data(), salida.data());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(salida[static_cast<size_t>(i)], micro[static_cast<size_t>(i)]);
}

// Monitoring through a microphone that hears the output makes a loop: once
// the song stops, the reference is the echo of the echo, each round trip
// (46 ms here) at half the level, falling for seconds through the whole
// float range without reaching zero. The canceller kept computing all that
// time. Once the reference has stayed below the silence threshold for the
// filter span, the microphone must come out exactly as it went in (the
// block passes straight through); what was learnt is kept, so the echo of
// a reference that comes back is cancelled from its first block.
TEST(EcoCancelador, UnEcoQueSeApagaSinLlegarACeroPasaElMicroTalCual) {
    constexpr int32_t B = vn::CanceladorEco::kBloque;
    constexpr int32_t P = vn::CanceladorEco::kParticiones;
    constexpr int kRetardo = 37;
    vn::CanceladorEco c;
    std::mt19937 gen(11);
    std::normal_distribution<float> n(0.0f, 0.1f);
    std::vector<float> anterior(B, 0.0f), ref(B), micro(B), salida(B);
    // The echo: half the reference, 37 samples later.
    auto bloque = [&](double nivel) {
        for (auto& v : ref) v = static_cast<float>(nivel) * n(gen);
        for (int32_t i = 0; i < B; ++i) {
            const float r = i < kRetardo ? anterior[static_cast<size_t>(B + i - kRetardo)]
                                         : ref[static_cast<size_t>(i - kRetardo)];
            micro[static_cast<size_t>(i)] = 0.5f * r;
        }
        c.procesar_bloque(micro.data(), ref.data(), salida.data());
        anterior = ref;
    };
    for (int b = 0; b < 300; ++b) bloque(1.0);
    ASSERT_GT(c.atenuacion(), 40.0f);

    // The tail: half the level every 2208 samples, down to about 1e-30.
    const int64_t adaptados = c.bloques();
    int mudos = 0, pasados = 0;
    for (int b = 0; b < 830; ++b) {
        const double nivel = std::pow(0.5, (b + 1) * double(B) / 2208.0);
        bloque(nivel);
        const bool mudo = std::all_of(ref.begin(), ref.end(), [](float x) {
            return std::fabs(x) < vn::CanceladorEco::kReferenciaNula;
        });
        mudos = mudo ? mudos + 1 : 0;
        if (mudos > P) {
            ASSERT_EQ(salida, micro) << "block " << b << " of the tail, level " << nivel;
            ++pasados;
        } else if (nivel > 1e-3) {
            // Still audible: still cancelled.
            EXPECT_LT(energia(salida, 0, B), 1e-3 * energia(micro, 0, B)) << "block " << b;
        }
    }
    EXPECT_GT(pasados, 600);
    EXPECT_GT(c.bloques(), adaptados);  // it adapted while the tail was audible

    // The reference comes back: cancelled at once with what was learnt.
    std::fill(anterior.begin(), anterior.end(), 0.0f);
    bloque(1.0);
    EXPECT_LT(energia(salida, kRetardo, B), 1e-3 * energia(micro, kRetardo, B));
}
