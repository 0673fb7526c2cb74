// The pitch tracker on real signals made by sox and espeak-ng.
#include "analisis/detector_tono.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analisis/matematica.h"
#include "soporte/analisis_senales.h"
#include "soporte/fixtures.h"

using namespace velisto::prueba;
using vn::DetectorTono;
using vn::TramaTono;

namespace {

std::vector<TramaTono> analizarTodo(const vn::SenalWav& s, size_t bloque = 0) {
    DetectorTono d(s.tasa);
    std::vector<TramaTono> out;
    if (bloque == 0) bloque = s.muestras.size();
    for (size_t i = 0; i < s.muestras.size(); i += bloque)
        d.analizar(s.muestras.data() + i, std::min(bloque, s.muestras.size() - i), out);
    return out;
}

bool iguales(const TramaTono& a, const TramaTono& b) {
    return a.tiempo == b.tiempo && std::memcmp(&a.midi, &b.midi, 4) == 0 &&
           std::memcmp(&a.rms, &b.rms, 4) == 0 && std::memcmp(&a.claridad, &b.claridad, 4) == 0 &&
           a.sonora == b.sonora;
}

std::string tono(const std::string& forma, double hz, int tasa, double segundos = 1.0,
                 const std::string& extra = "gain -6") {
    std::ostringstream nombre, cmd;
    nombre << "tono_" << forma << "_" << hz << "_" << tasa << ".wav";
    cmd << "sox -R -n -r " << tasa << " -e floating-point -b 32 {} synth " << segundos << " "
        << forma << " " << hz << " " << extra;
    return fixture(nombre.str(), cmd.str());
}

// 440 Hz with a triangle vibrato of about +-50 cents at 5 Hz (sox's bend).
std::string vibrato() {
    std::string curva = "0,50,0.05";
    for (int i = 0; i < 14; ++i) curva += i % 2 == 0 ? " 0,-100,0.1" : " 0,100,0.1";
    return fixture(
        "vibrato_440.wav",
        "sox -R -n -r 48000 -e floating-point -b 32 {} synth 1.6 sine 440 gain -6 bend " + curva);
}

std::string voz() {
    return fixture("voz_espeak.wav",
                   "espeak-ng -v en -s 130 -w {} 'Velisto sings along: the quick brown fox "
                   "jumps over the lazy dog, and then it sings a long, long song.'");
}

}  // namespace

// Steady tones over the whole range, at the rates the tracker meets, must be
// voiced in every frame and within 5 cents.
TEST(DetectorTono, TonosSinteticosDentroDeCincoCents) {
    struct Caso {
        const char* forma;
        double hz;
        int tasa;
    };
    const Caso casos[] = {
        {"sine", 70, 48000},      {"sine", 98, 44100},     {"sine", 150, 48000},
        {"sine", 220, 16000},     {"sine", 261.63, 22050}, {"sine", 440, 48000},
        {"sine", 440, 8000},      {"sine", 660, 44100},    {"sine", 880, 48000},
        {"sine", 1000, 48000},    {"sine", 1000, 96000},   {"sawtooth", 110, 48000},
        {"sawtooth", 330, 44100}, {"square", 196, 48000},  {"triangle", 520, 48000},
    };
    for (const Caso& c : casos) {
        const auto s = leerFixture(tono(c.forma, c.hz, c.tasa));
        ASSERT_EQ(s.tasa, c.tasa) << c.forma << " " << c.hz;
        const auto tramas = analizarTodo(s);
        ASSERT_GE(tramas.size(), 90u);
        const double esperado = midiDeHz(c.hz);
        int malas = 0;
        for (const auto& t : tramas) {
            if (!t.sonora || std::fabs((t.midi - esperado) * 100.0) > 5.0) ++malas;
        }
        EXPECT_EQ(malas, 0) << c.forma << " " << c.hz << " Hz at " << c.tasa << ": " << malas
                            << " of " << tramas.size() << " frames off; first midi "
                            << tramas[3].midi << " expected " << esperado;
    }
}

// Each frame stands alone: a vibrato is followed, not smoothed away.
TEST(DetectorTono, SigueElVibrato) {
    const auto tramas = analizarTodo(leerFixture(vibrato()));
    ASSERT_GT(tramas.size(), 140u);
    double suma = 0, lo = 1e9, hi = -1e9;
    int n = 0;
    for (size_t i = 5; i + 5 < tramas.size(); ++i) {
        ASSERT_TRUE(tramas[i].sonora) << i;
        ASSERT_NEAR(tramas[i].midi, 69.0, 0.6) << i;
        suma += tramas[i].midi;
        lo = std::min<double>(lo, tramas[i].midi);
        hi = std::max<double>(hi, tramas[i].midi);
        ++n;
    }
    EXPECT_NEAR(suma / n, 69.0, 0.05);
    EXPECT_GT(hi - lo, 0.8);
}

TEST(DetectorTono, FueraDeRangoSilencioYNivelBajoNoSonSonoras) {
    // 50 and 1200 Hz lie outside 60..1100 Hz even though they are periodic.
    for (double hz : {50.0, 1200.0}) {
        const auto tramas = analizarTodo(leerFixture(tono("sine", hz, 48000)));
        ASSERT_FALSE(tramas.empty());
        for (const auto& t : tramas) {
            EXPECT_FALSE(t.sonora) << hz;
            EXPECT_EQ(t.midi, 0.0f);
        }
    }
    // Digital silence: every d' is 1, so clarity 0 and level 0.
    const auto silencio = analizarTodo(leerFixture(
        fixture("silencio_48000.wav", "sox -R -n -r 48000 -e floating-point -b 32 {} trim 0 1")));
    ASSERT_FALSE(silencio.empty());
    for (const auto& t : silencio) {
        EXPECT_FALSE(t.sonora);
        EXPECT_EQ(t.claridad, 0.0f);
        EXPECT_EQ(t.rms, 0.0f);
    }
    // A clean tone at 0.002 RMS is periodic but below the 0.003 gate.
    const auto bajo =
        analizarTodo(leerFixture(tono("sine", 300, 48000, 1.0, "vol 0.0028284")));  // peak 0.00283
    ASSERT_FALSE(bajo.empty());
    for (size_t i = 2; i < bajo.size(); ++i) {
        EXPECT_FALSE(bajo[i].sonora);
        EXPECT_NEAR(bajo[i].rms, 0.002, 0.0001);
        EXPECT_GT(bajo[i].claridad, 0.95f);
    }
    // White noise is mostly unvoiced.
    const auto ruido = analizarTodo(leerFixture(
        fixture("ruido_blanco.wav",
                "sox -R -n -r 48000 -e floating-point -b 32 {} synth 2 whitenoise gain -6")));
    int sonoras = 0;
    for (const auto& t : ruido) sonoras += t.sonora;
    EXPECT_LT(sonoras, static_cast<int>(ruido.size()) / 10);
}

TEST(DetectorTono, PrimeraTramaYPasosDeTiempo) {
    const auto s = leerFixture(tono("sine", 440, 48000));
    DetectorTono d(48000);
    std::vector<TramaTono> out;
    d.analizar(s.muestras.data(), 2525, out);
    EXPECT_TRUE(out.empty());
    d.analizar(s.muestras.data() + 2525, 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0].tiempo, 0.016);
    d.analizar(s.muestras.data() + 2526, 48000 - 2526, out);
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_NEAR(out[i].tiempo - out[i - 1].tiempo, 0.01, 1e-12);
    // A new tracker (and an in-place reset) start their times again.
    DetectorTono nuevo(48000);
    std::vector<TramaTono> otra;
    nuevo.analizar(s.muestras.data() + 10000, 3000, otra);
    ASSERT_FALSE(otra.empty());
    EXPECT_DOUBLE_EQ(otra[0].tiempo, 0.016);
    d.reiniciar();
    std::vector<TramaTono> tras;
    d.analizar(s.muestras.data() + 10000, 3000, tras);
    ASSERT_EQ(tras.size(), otra.size());
    for (size_t i = 0; i < tras.size(); ++i) EXPECT_TRUE(iguales(tras[i], otra[i]));
}

// Live frames come in device blocks of any size; the frames must be the same
// bits as when the whole signal is handed over at once.
TEST(DetectorTono, NoDependeDelTamanoDeBloque) {
    const std::string archivos[] = {
        voz(),
        vibrato(),
        fixture("barrido_44100.wav",
                "sox -R -n -r 44100 -e floating-point -b 32 {} synth 2 sine 150:700 gain -6"),
        tono("sine", 300, 16000, 1.5),
        tono("sawtooth", 180, 8000, 1.5),
    };
    for (const auto& ruta : archivos) {
        const auto s = leerFixture(ruta);
        ASSERT_GT(s.muestras.size(), 10000u) << ruta;
        const auto entero = analizarTodo(s);
        for (size_t bloque : {size_t{1}, size_t{160}, size_t{441}, size_t{4800}}) {
            const auto partido = analizarTodo(s, bloque);
            ASSERT_EQ(partido.size(), entero.size()) << ruta << " block " << bloque;
            for (size_t i = 0; i < entero.size(); ++i)
                ASSERT_TRUE(iguales(partido[i], entero[i]))
                    << ruta << " block " << bloque << " frame " << i;
        }
        // Random block sizes, including empty ones.
        std::mt19937 azar(7);
        DetectorTono d(s.tasa);
        std::vector<TramaTono> out;
        for (size_t i = 0; i < s.muestras.size();) {
            const size_t n = std::min<size_t>(azar() % 3000, s.muestras.size() - i);
            d.analizar(s.muestras.data() + i, n, out);
            i += n;
        }
        ASSERT_EQ(out.size(), entero.size());
        for (size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(iguales(out[i], entero[i])) << i;
    }
}

TEST(DetectorTono, A16kHzSinFiltro) {
    const auto s = leerFixture(voz());
    // Bring the voice to 16 kHz with sox, then compare with windows analysed
    // directly on the input.
    const auto s16 = leerFixture(fixture(
        "voz_espeak_16k.wav", "sox -R '" + voz() + "' -e floating-point -b 32 {} rate 16000"));
    ASSERT_EQ(s16.tasa, 16000);
    const auto tramas = analizarTodo(s16);
    ASSERT_GT(tramas.size(), 100u);
    for (size_t n = 0; n < tramas.size(); ++n) {
        TramaTono t;
        DetectorTono::analizar_ventana(s16.muestras.data() + 160 * n, 0.003f, t);
        t.tiempo = (160.0 * n + 256) / 16000;
        ASSERT_TRUE(iguales(t, tramas[n])) << n;
    }
}

TEST(DetectorTono, EntradaNoFinitaOTasaNula) {
    std::vector<float> x(48000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.3f * std::sin(2 * M_PI * 330 * i / 48000.0);
    for (size_t i = 5000; i < 5100; ++i) x[i] = NAN;
    x[9000] = INFINITY;
    x[9001] = -INFINITY;
    x[20000] = 1e30f;
    DetectorTono d(48000);
    std::vector<TramaTono> out;
    d.analizar(x.data(), x.size(), out);
    ASSERT_FALSE(out.empty());
    for (const auto& t : out) {
        EXPECT_TRUE(std::isfinite(t.midi) && std::isfinite(t.rms) && std::isfinite(t.claridad));
    }
    EXPECT_TRUE(out.back().sonora);
    // A rate of 0 must not loop for ever or grow without bound: no frames.
    DetectorTono nulo(0);
    std::vector<TramaTono> nada;
    nulo.analizar(x.data(), x.size(), nada);
    EXPECT_TRUE(nada.empty());
}

// On a spoken voice, the frames that both this tracker and aubio's YIN call
// voiced agree on the pitch.
TEST(DetectorTono, CoincideConAubiopitch) {
    const std::string ruta = voz();
    ASSERT_FALSE(ruta.empty());
    const auto s = leerFixture(ruta);
    const auto tramas = analizarTodo(s);
    // aubio at 16 kHz with our hop and 512 analysed samples (its buffer of
    // 1024 holds the lags). Its frame n analyses the 512 samples that start
    // 1024 before the end of hop n, centred at 16 kHz sample 160 n - 608;
    // ours, frame i, at 160 i + 256: so aubio's frame i + 5 (5.4) is ours.
    const std::string salida = salidaDe("aubiopitch -i '" + ruta +
                                        "' -r 16000 -B 1024 -H 160 -p yin -l 0.15 -s -50 -u midi");
    std::istringstream lineas(salida);
    std::map<long, double> aubio;  // frame index -> midi, voiced frames only
    double t, m;
    while (lineas >> t >> m)
        if (m > 0) aubio[std::lround(t * 100)] = m;
    ASSERT_GT(aubio.size(), 50u) << salida.substr(0, 200);
    int comunes = 0, coinciden = 0;
    for (size_t i = 0; i < tramas.size(); ++i) {
        if (!tramas[i].sonora) continue;
        const auto it = aubio.find(static_cast<long>(i) + 5);
        if (it == aubio.end()) continue;
        ++comunes;
        if (std::fabs(tramas[i].midi - it->second) < 0.5) ++coinciden;
    }
    ASSERT_GT(comunes, 50);
    EXPECT_GT(coinciden, comunes * 9 / 10) << coinciden << " of " << comunes;
}

namespace {

// The tracker written out plainly, one formula at a time: filter design,
// decimation by the position and fraction of each output, and YIN with
// scalar loops. The tracker's vector and batched loops must give its bits.
std::vector<TramaTono> referenciaDirecta(const vn::SenalWav& s) {
    const int tasa = s.tasa;
    std::vector<float> y;
    if (tasa == 16000) {
        y = s.muestras;
    } else {
        const double pi = 3.14159265358979323846, fc = 7000.0 / tasa;
        std::vector<float> h(63);
        for (int i = -31; i <= 31; ++i)
            h[i + 31] =
                static_cast<float>((i == 0 ? 2 * fc : vn::seno(2 * pi * fc * i) / (pi * i)) *
                                   (0.5 + 0.5 * vn::coseno(pi * i / 32.0)));
        double suma = 0;
        for (float t : h) suma += t;
        for (float& t : h) t = static_cast<float>(t / suma);
        const int64_t n = static_cast<int64_t>(s.muestras.size());
        auto filtrado = [&](int64_t c) {
            float v = 0;
            for (int j = 0; j < 63; ++j)
                if (c + 31 - j >= 0) v += h[j] * s.muestras[c + 31 - j];
            return v;
        };
        for (int64_t k = 0;; ++k) {
            const int64_t p = k * tasa / 16000;
            if (p + 32 >= n) break;
            const float fase = static_cast<float>((k * tasa) % 16000) / 16000;
            const float y0 = filtrado(p), y1 = filtrado(p + 1);
            y.push_back(y0 + (y1 - y0) * fase);
        }
    }
    std::vector<TramaTono> out;
    for (size_t n = 0; 160 * n + 832 <= y.size(); ++n) {
        const float* x = y.data() + 160 * n;
        TramaTono t;
        t.tiempo = (160.0 * n + 256) / 16000;
        double e = 0;
        for (int j = 0; j < 512; ++j) e += static_cast<double>(x[j]) * x[j];
        t.rms = static_cast<float>(std::sqrt(e / 512));
        float d[321] = {};
        for (int tau = 1; tau <= 320; ++tau)
            for (int j = 0; j < 512; ++j) d[tau] += (x[j] - x[j + tau]) * (x[j] - x[j + tau]);
        double dn[321], acc = 0;
        dn[0] = 1;
        for (int tau = 1; tau <= 320; ++tau) {
            acc += d[tau];
            dn[tau] = acc > 0 ? d[tau] * static_cast<double>(tau) / acc : 1.0;
        }
        int tau = -1;
        for (int k = 14; k <= 319 && tau < 0; ++k)
            if (dn[k] < 0.15) {
                tau = k;
                while (tau < 319 && dn[tau + 1] < dn[tau]) ++tau;
            }
        bool sorda = false;
        if (tau < 0) {
            tau = 14;
            for (int k = 15; k <= 319; ++k)
                if (dn[k] < dn[tau]) tau = k;
            sorda = dn[tau] >= 0.35;
        }
        t.claridad = static_cast<float>(1.0 - dn[tau]);
        if (!sorda) {
            const double den = static_cast<double>(d[tau - 1]) - 2.0 * d[tau] + d[tau + 1];
            const double delta = std::clamp(
                den != 0 ? (static_cast<double>(d[tau - 1]) - d[tau + 1]) * 0.5 / den : 0.0, -1.0,
                1.0);
            const double f = 16000 / (tau + delta);
            if (t.rms >= 0.003f && f >= 60 && f <= 1100) {
                t.sonora = true;
                t.midi = static_cast<float>(69 + 12 * vn::log2_serie(f / 440));
            }
        }
        out.push_back(t);
    }
    return out;
}

}  // namespace

TEST(DetectorTono, IgualQueLaFormulaDirecta) {
    for (const std::string& ruta :
         {voz(), vibrato(), tono("sine", 300, 16000, 1.5), tono("sawtooth", 180, 8000, 1.5)}) {
        const auto s = leerFixture(ruta);
        const auto esperado = referenciaDirecta(s);
        const auto tramas = analizarTodo(s, 480);
        ASSERT_EQ(tramas.size(), esperado.size()) << ruta;
        for (size_t i = 0; i < tramas.size(); ++i)
            ASSERT_TRUE(iguales(tramas[i], esperado[i]))
                << ruta << " frame " << i << ": " << tramas[i].midi << " vs " << esperado[i].midi;
    }
}
