// The key and tempo stage on real signals: bypass, pitch measured with the
// core's own tracker, click onsets against the reported latency over the
// whole key and tempo range, consumption against tempo, the voice path.
#include "dsp/estirador.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "analisis/detector_tono.h"
#include "archivos/archivo_audio.h"
#include "dsp/fft.h"
#include "soporte/estirador_fuente.h"
#include "soporte/fixtures.h"

using velisto::prueba::centro;
using velisto::prueba::centroDeClic;
using velisto::prueba::clics;
using velisto::prueba::FuenteBuffers;
using velisto::prueba::recorrer;
using velisto::prueba::salidaDeOrigen;
using vn::Estirador;

namespace {

constexpr int32_t kTasa = 48000;
constexpr int32_t kBloque = 480;  // one 10 ms device period

std::vector<float> seno(double hz, int64_t largo, float amplitud = 0.5f) {
    std::vector<float> v(static_cast<size_t>(largo));
    for (int64_t i = 0; i < largo; ++i) {
        v[static_cast<size_t>(i)] =
            amplitud * static_cast<float>(std::sin(2 * M_PI * hz * i / kTasa));
    }
    return v;
}

// Median MIDI pitch of the voiced frames of `x` after its first half second.
double tonoMediano(const std::vector<float>& x) {
    vn::DetectorTono d(kTasa);
    std::vector<vn::TramaTono> tramas;
    d.analizar(x.data(), x.size(), tramas);
    std::vector<double> midi;
    for (const auto& t : tramas) {
        if (t.tiempo > 0.5 && t.sonora) midi.push_back(t.midi);
    }
    if (midi.empty()) return 0;
    std::nth_element(midi.begin(), midi.begin() + midi.size() / 2, midi.end());
    return midi[midi.size() / 2];
}

}  // namespace

TEST(Estirador, NeutroEsUnPuenteExactoSinLatencia) {
    Estirador e(kTasa, 1024);
    e.fijar_formantes(true);  // even with the voice path wanted
    FuenteBuffers f;
    f.izq = seno(440, 20000);
    f.der = seno(330, 20000);
    f.voz_izq = f.voz_der = seno(550, 20000, 0.25f);
    std::vector<float> l(1000), r(1000);
    EXPECT_EQ(e.procesar(1000, l.data(), r.data(), Estirador::Fuente(f)), 1000);
    EXPECT_EQ(e.latencia(), 0);
    EXPECT_EQ(e.latencia_salida(), 0);
    EXPECT_FALSE(f.pidio_voz);  // the lead vocal comes mixed into the main pair
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(l[i], f.izq[i] + f.voz_izq[i]);
        ASSERT_EQ(r[i], f.der[i] + f.voz_der[i]);
    }
}

TEST(Estirador, ConfigurarLimitaLosRangos) {
    Estirador e(kTasa, 1024);
    struct {
        float tono, tempo, tono_guardado, tempo_guardado;
    } casos[] = {{20, 3, 12, 1.5f}, {-20, 0.1f, -12, 0.5f}, {3, 0.8f, 3, 0.8f}, {NAN, NAN, 0, 1}};
    for (auto c : casos) {
        e.configurar(c.tono, c.tempo);
        EXPECT_EQ(e.semitonos(), c.tono_guardado);
        EXPECT_EQ(e.tempo(), c.tempo_guardado);
    }
}

TEST(Estirador, TresSemitonosSobre220DanDo4) {
    for (float tempo : {1.0f, 0.8f, 1.25f}) {
        Estirador e(kTasa, 1024);
        e.configurar(3, tempo);
        FuenteBuffers f;
        f.izq = f.der = seno(220, 4 * kTasa);
        const auto r = recorrer(e, f, 250, kBloque);
        const double midi = tonoMediano(r.izq);
        // 220 Hz is MIDI 57; three semitones up is 60 (261.63 Hz). 10 cents.
        EXPECT_NEAR(midi, 60.0, 0.1) << "tempo " << tempo;
        EXPECT_NEAR(tonoMediano(r.der), 60.0, 0.1) << "tempo " << tempo;
    }
}

// The position contract: before each block, consumed − latencia() is the
// source frame of its first output frame. A click in the output (its energy
// centroid, which the stretcher's smearing does not move) must come where
// those positions say, within one 10 ms period.
TEST(Estirador, InicioDeClicCoincideConLaLatenciaEnTodoElRango) {
    std::vector<int64_t> en;
    for (int64_t c = 12000; c < 10 * kTasa; c += 14400) en.push_back(c);
    const std::vector<float> senal = clics(10 * kTasa, en);
    for (float tono : {-7.0f, -3.0f, 0.0f, 2.0f, 7.0f}) {
        for (float tempo : {0.5f, 0.8125f, 1.0f, 1.25f, 1.5f}) {
            if (tono == 0 && tempo == 1) continue;  // bypassed
            Estirador e(kTasa, 1024);
            e.configurar(tono, tempo);
            FuenteBuffers f;
            f.izq = f.der = senal;
            const int bloques = static_cast<int>(6.0 * kTasa / tempo / kBloque);
            const auto r = recorrer(e, f, bloques, kBloque);
            double peor = 0;
            int vistos = 0;
            for (int64_t c : en) {
                const double esperado = salidaDeOrigen(r, c + centroDeClic(), kBloque, tempo);
                if (esperado < 3000 || esperado + 3000 > r.izq.size()) continue;
                const double visto = centro(r.izq, static_cast<int64_t>(esperado) - 3000,
                                            static_cast<int64_t>(esperado) + 3000);
                ASSERT_GE(visto, 0);
                peor = std::max(peor, std::abs(visto - esperado));
                ++vistos;
            }
            EXPECT_GE(vistos, 10) << tono << " " << tempo;
            EXPECT_LE(peor, kBloque) << "key " << tono << " tempo " << tempo;
        }
    }
}

TEST(Estirador, ConsumoSigueAlTempoPorSalida) {
    for (float tempo : {0.5f, 0.8125f, 1.37f, 1.5f}) {
        Estirador e(kTasa, 1024);
        e.configurar(1, tempo);
        FuenteBuffers f;
        f.izq = f.der = seno(300, 40 * kTasa);
        const int bloques = 2000;  // 20 s of output
        const auto r = recorrer(e, f, bloques, kBloque);
        const double producidas = static_cast<double>(bloques) * kBloque;
        // What the library holds is bounded, so consumption stays within it.
        EXPECT_NEAR(static_cast<double>(r.consumidas), tempo * producidas, 8192) << tempo;
        EXPECT_GT(e.latencia(), 0);
        EXPECT_LT(e.latencia(), 8192);
    }
}

TEST(Estirador, ReiniciarEnNeutroVuelveAlPuente) {
    Estirador e(kTasa, 1024);
    e.configurar(2, 1);
    FuenteBuffers f;
    f.izq = f.der = seno(300, 10 * kTasa);
    recorrer(e, f, 50, kBloque);
    EXPECT_TRUE(e.cebado());
    // Back to neutral: still stretching (primed) until the next reset.
    e.configurar(0, 1);
    std::vector<float> l(kBloque), r(kBloque);
    EXPECT_GT(e.procesar(kBloque, l.data(), r.data(), Estirador::Fuente(f)), 0);
    EXPECT_TRUE(e.cebado());
    EXPECT_GT(e.latencia(), 0);
    e.reiniciar();
    EXPECT_EQ(e.latencia(), 0);
    const int64_t antes = f.pos;
    EXPECT_EQ(e.procesar(kBloque, l.data(), r.data(), Estirador::Fuente(f)), kBloque);
    EXPECT_EQ(f.pos - antes, kBloque);
    EXPECT_FALSE(e.cebado());
    for (int i = 0; i < kBloque; ++i) ASSERT_EQ(l[i], f.izq[antes + i]);
}

TEST(Estirador, CambiarFormantesCebaDeNuevoYLaPosicionSigueCuadrando) {
    Estirador e(kTasa, 1024);
    e.configurar(-2, 0.9f);
    FuenteBuffers f;
    const std::vector<int64_t> en = {24000, 60000, 96000, 132000};
    f.izq = f.der = clics(8 * kTasa, en);
    std::vector<float> l(kBloque), r(kBloque);
    for (int b = 0; b < 20; ++b) e.procesar(kBloque, l.data(), r.data(), Estirador::Fuente(f));
    e.fijar_formantes(true);
    EXPECT_FALSE(e.cebado());
    EXPECT_EQ(e.latencia(), 0);
    // The next block primes again: it pulls a whole start-up's worth.
    const int32_t c = e.procesar(kBloque, l.data(), r.data(), Estirador::Fuente(f));
    EXPECT_GT(c, static_cast<int32_t>(0.9f * kBloque) + 256);
    EXPECT_TRUE(e.cebado());
    EXPECT_TRUE(f.pidio_voz);
    // And from there the positions still say where the clicks come.
    const int64_t base = f.pos - c;
    velisto::prueba::Recorrido resto;
    {
        FuenteBuffers g = f;
        g.pos = base + c;
        resto = recorrer(e, g, 400, kBloque);
    }
    for (int64_t clic : {int64_t{60000}, int64_t{96000}}) {
        const double esperado = salidaDeOrigen(resto, clic + centroDeClic(), kBloque, 0.9);
        ASSERT_GT(esperado, 3000);
        const double visto = centro(resto.izq, static_cast<int64_t>(esperado) - 3000,
                                    static_cast<int64_t>(esperado) + 3000);
        EXPECT_LE(std::abs(visto - esperado), kBloque) << clic;
    }
}

TEST(Estirador, VozAlCentroConUnidadYMitadSiVaAUnLado) {
    Estirador e(kTasa, 1024);
    e.fijar_formantes(true);
    e.configurar(1, 1);
    FuenteBuffers f;
    f.voz_izq = seno(300, 4 * kTasa, 0.4f);  // the vocal panned hard left
    f.voz_der.assign(f.voz_izq.size(), 0.0f);
    const auto r = recorrer(e, f, 300, kBloque);
    EXPECT_TRUE(f.pidio_voz);
    auto rms = [](const std::vector<float>& x, size_t a, size_t b) {
        double s = 0;
        for (size_t i = a; i < b; ++i) s += double(x[i]) * x[i];
        return std::sqrt(s / (b - a));
    };
    const double l = rms(r.izq, 48000, 120000), d = rms(r.der, 48000, 120000);
    EXPECT_NEAR(l, d, 1e-6);  // centred
    // Half the level: 0.2 amplitude, RMS 0.141.
    EXPECT_NEAR(l, 0.2 / std::sqrt(2.0), 0.03);
}

TEST(Estirador, BloqueMasLargoQueElMaximoSeParte) {
    Estirador e(kTasa, 256);
    e.configurar(3, 1.2f);
    FuenteBuffers f;
    f.izq = f.der = seno(300, 2 * kTasa);
    std::vector<float> l(1000, 9.0f), r(1000, 9.0f);
    const int32_t c = e.procesar(1000, l.data(), r.data(), Estirador::Fuente(f));
    EXPECT_EQ(c, f.pos);
    for (int i = 0; i < 1000; ++i) ASSERT_NE(l[i], 9.0f);
}

namespace {

// Spectral envelope of `x`: per 2048-frame Hann window of the louder frames,
// the log spectrum smoothed by keeping its first 120 cepstral coefficients
// (detail finer than 400 Hz, such as the harmonics of the voice, is
// removed), averaged over the frames; in dB from 300 Hz to 5 kHz, relative
// to its mean.
std::vector<double> envolvente(const std::vector<float>& x, size_t desde) {
    constexpr int kN = 2048;
    constexpr int kCepstro = 120;
    vn::TransformadaRapida fft(kN);
    std::vector<vn::Complejo> buf(kN);
    std::vector<double> suma(kN / 2, 0.0);
    int tramas = 0;
    for (size_t p = desde; p + kN <= x.size(); p += kN / 2) {
        double energia = 0;
        for (int i = 0; i < kN; ++i) energia += double(x[p + i]) * x[p + i];
        if (energia / kN < 1e-4) continue;  // pauses between words
        for (int i = 0; i < kN; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / kN);
            buf[i] = vn::Complejo(static_cast<float>(x[p + i] * w), 0.0f);
        }
        fft.transformar(buf.data(), false);
        for (int k = 0; k < kN; ++k) {
            buf[k] = vn::Complejo(static_cast<float>(std::log(std::abs(buf[k]) + 1e-9)), 0.0f);
        }
        fft.inversa_escalada(buf.data());
        for (int q = kCepstro; q <= kN - kCepstro; ++q) buf[q] = 0.0f;
        fft.transformar(buf.data(), false);
        for (int k = 0; k < kN / 2; ++k) suma[k] += buf[k].real();
        ++tramas;
    }
    std::vector<double> db;
    const int a = 300 * kN / kTasa, b = 5000 * kN / kTasa;
    for (int k = a; k <= b; ++k)
        db.push_back(20.0 / std::log(10.0) * suma[k] / std::max(tramas, 1));
    const double media = std::accumulate(db.begin(), db.end(), 0.0) / db.size();
    for (double& v : db) v -= media;
    return db;
}

double distancia(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s / a.size());
}

}  // namespace

// A spoken voice shifted ±6 semitones: through the voice path (formants
// preserved) its spectral envelope stays clearly closer to the original
// than through the plain stereo path.
TEST(Estirador, FormantesConservanLaEnvolventeDeLaVoz) {
    const std::string ruta = velisto::prueba::fixture(
        "voz_frase.wav",
        "espeak-ng -v es -s 150 -w {} \"La mañana era clara y los pájaros cantaban sobre el "
        "tejado de la vieja casa\"");
    ASSERT_FALSE(ruta.empty());
    std::vector<float> estereo;
    std::string error;
    ASSERT_TRUE(vn::decodificar_archivo(ruta, kTasa, 0, 5 * kTasa, estereo, error));
    std::vector<float> voz(estereo.size() / 2);
    for (size_t i = 0; i < voz.size(); ++i) voz[i] = estereo[2 * i];
    const auto original = envolvente(voz, 0);

    for (float tono : {-6.0f, 6.0f}) {
        double d[2];
        for (int formantes = 0; formantes < 2; ++formantes) {
            Estirador e(kTasa, 1024);
            e.fijar_formantes(formantes == 1);
            e.configurar(tono, 1);
            FuenteBuffers f;
            f.voz_izq = f.voz_der = voz;
            const auto r = recorrer(e, f, static_cast<int>(voz.size() / kBloque), kBloque);
            EXPECT_EQ(f.pidio_voz, formantes == 1);
            d[formantes] = distancia(envolvente(r.izq, 0), original);
        }
        EXPECT_LT(d[1], 0.5 * d[0])
            << "key " << tono << ": with formants " << d[1] << " dB, without " << d[0] << " dB";
    }
}

// The export's use: drop latencia_salida() frames from the start of the
// output, then output frame j is source frame j × tempo.
TEST(Estirador, TrasLatenciaDeSalidaLaTramaJEsLaFuenteJPorTempo) {
    std::vector<int64_t> en;
    for (int64_t c = 9600; c < 6 * kTasa; c += 19200) en.push_back(c);
    const std::vector<float> senal = clics(6 * kTasa, en);
    for (float tono : {-5.0f, 4.0f}) {
        for (float tempo : {0.6f, 1.0f, 1.4f}) {
            Estirador e(kTasa, 1024);
            e.fijar_formantes(true);
            e.configurar(tono, tempo);
            FuenteBuffers f;
            f.voz_izq = f.voz_der = senal;  // through the voice path, as the export does
            const auto r = recorrer(e, f, static_cast<int>(4.0 * kTasa / tempo / 1024), 1024);
            const int32_t salto = e.latencia_salida();
            EXPECT_GT(salto, 0);
            for (int64_t c : en) {
                const double esperado = salto + (c + centroDeClic()) / tempo;
                if (esperado + 3000 > r.izq.size()) break;
                const double visto = centro(r.izq, static_cast<int64_t>(esperado) - 3000,
                                            static_cast<int64_t>(esperado) + 3000);
                EXPECT_LE(std::abs(visto - esperado), kBloque)
                    << "key " << tono << " tempo " << tempo << " click " << c;
            }
        }
    }
}
