// The take export against stems and takes made with sox, read back with
// libsndfile and sox.
#include "exportar/exportar_toma.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "archivos/wav.h"
#include "dsp/efectos/cadena_voz.h"
#include "soporte/efectos_senales.h"
#include "soporte/fixtures.h"

namespace vn {
namespace {

using velisto::prueba::carpetaTemporal;
using velisto::prueba::fixture;
using velisto::prueba::salidaDe;

struct Estereo {
    int32_t tasa = 0;
    std::vector<float> muestras;  // interleaved
    size_t tramas() const { return muestras.size() / 2; }
};

// Reads a stereo file as float, with an independent reader.
Estereo leer_estereo(const std::string& ruta) {
    SF_INFO info{};
    SNDFILE* f = sf_open(ruta.c_str(), SFM_READ, &info);
    Estereo e;
    if (!f) return e;
    EXPECT_EQ(info.channels, 2) << ruta;
    e.tasa = info.samplerate;
    e.muestras.resize(static_cast<size_t>(info.frames) * 2);
    sf_readf_float(f, e.muestras.data(), info.frames);
    sf_close(f);
    return e;
}

TomaVoz toma_desde(const std::string& ruta, double inicio = 0.0, double tempo = 1.0,
                   float transposicion = 0.0f) {
    SenalWav s;
    EXPECT_TRUE(leer_wav(ruta, s)) << ruta;
    TomaVoz t;
    t.muestras = std::move(s.muestras);
    t.tasa = s.tasa;
    t.inicio = inicio;
    t.tempo = tempo;
    t.transposicion = transposicion;
    return t;
}

ParamsEfectos sin_efectos() {
    ParamsEfectos p;
    p.reverb_mezcla = 0.0f;
    return p;
}

std::string toma3s() {
    return fixture("efectos_toma_3s.wav",
                   "sox -R -n -r 48000 -c 1 -b 16 {} synth 3 sine 220 vol 0.3");
}
std::string silencio(double segundos) {
    const std::string s = std::to_string(segundos);
    return fixture("efectos_silencio_" + s + ".wav",
                   "sox -R -n -r 48000 -c 1 -b 16 {} trim 0 " + s);
}
std::string acompanamiento() {
    return fixture("efectos_acomp.wav",
                   "sox -R -n -r 48000 -c 2 -b 16 {} synth 8 sine 330 sine 440 vol 0.2");
}
// A 50 ms burst of 1 kHz at song time 3.0 s in both channels.
std::string rafaga() {
    return fixture("efectos_rafaga_3s.wav",
                   "sox -R -n -r 48000 -c 2 -b 16 {} synth 0.05 sine 1000 vol 0.5 pad 3 5");
}

// First frame whose left sample reaches 30 % of the file's peak, in seconds.
double inicio_rafaga(const Estereo& e) {
    float pico = 0.0f;
    for (size_t i = 0; i < e.tramas(); ++i) pico = std::max(pico, std::fabs(e.muestras[2 * i]));
    for (size_t i = 0; i < e.tramas(); ++i)
        if (std::fabs(e.muestras[2 * i]) >= 0.3f * pico) return double(i) / e.tasa;
    return -1.0;
}

TEST(ExportarToma, FallosAntesDeTocarNingunArchivo) {
    const std::string dir = carpetaTemporal("exportar_fallos");
    const std::string salida = dir + "/mezcla.wav";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Caso {
        TomaVoz toma;
        std::string texto;
    };
    TomaVoz vacia;
    TomaVoz tasa_cero = toma_desde(toma3s());
    tasa_cero.tasa = 0;
    TomaVoz tasa_enorme = toma_desde(toma3s());
    tasa_enorme.tasa = 400000;
    const Caso casos[] = {
        {vacia, "la toma está vacía"},
        {tasa_cero, "la toma tiene una tasa de muestreo no admitida: 0"},
        {tasa_enorme, "la toma tiene una tasa de muestreo no admitida: 400000"},
        {toma_desde(toma3s(), nan),
         "la toma tiene un inicio, un tempo o una transposición que no "
         "son números finitos"},
        {toma_desde(toma3s(), 0.0, std::numeric_limits<double>::infinity()),
         "la toma tiene un inicio, un tempo o una transposición que no son números finitos"},
        {toma_desde(toma3s(), 0.0, 1.0, std::numeric_limits<float>::quiet_NaN()),
         "la toma tiene un inicio, un tempo o una transposición que no son números finitos"},
    };
    for (const Caso& c : casos) {
        std::string error;
        EXPECT_FALSE(exportar_toma(c.toma, ParamsEfectos{}, {}, ParamsExportar{}, salida, error));
        EXPECT_EQ(error, c.texto);
        EXPECT_FALSE(std::filesystem::exists(salida));
    }
}

TEST(ExportarToma, NeutroYSinEfectosEsLaSumaAlineada) {
    // Stems of different lengths and channel contents; the backing vocal ends
    // before the render does and contributes silence from there on.
    const std::string acomp = acompanamiento();
    const std::string voz =
        fixture("efectos_voz.wav",
                "sox -R -n -r 48000 -c 2 -b 16 {} synth 8 sawtooth 262 square 263 vol 0.1");
    const std::string coros = fixture(
        "efectos_coros.wav", "sox -R -n -r 48000 -c 2 -b 16 {} synth 4 triangle 500 vol 0.1");
    const std::string dir = carpetaTemporal("exportar_neutro");
    const TomaVoz toma = toma_desde(toma3s(), 0.5);
    ParamsExportar p;
    p.rutas = {acomp, voz, coros};
    p.ganancias = {0.8f, 0.5f, 1.2f};
    p.ganancia_voz = 0.7f;
    p.bits = 32;
    std::string error;
    ASSERT_TRUE(exportar_toma(toma, sin_efectos(), {}, p, dir + "/m.wav", error)) << error;

    const Estereo m = leer_estereo(dir + "/m.wav");
    const Estereo s0 = leer_estereo(acomp), s1 = leer_estereo(voz), s2 = leer_estereo(coros);
    const std::vector<float> v = cadena_voz(toma, sin_efectos(), {}, 2.5);
    ASSERT_EQ(m.tasa, 48000);
    ASSERT_EQ(m.tramas(), toma.muestras.size() + 120000);
    ASSERT_EQ(v.size(), m.muestras.size());
    const size_t desde = 24000;  // 0.5 s into the song
    for (size_t j = 0; j < m.muestras.size(); ++j) {
        auto de = [&](const Estereo& s, float g) {
            return desde * 2 + j < s.muestras.size() ? g * s.muestras[desde * 2 + j] : 0.0f;
        };
        const float esperado = de(s0, 0.8f) + de(s2, 1.2f) + de(s1, 0.5f) + v[j] * 0.7f;
        ASSERT_NEAR(m.muestras[j], esperado, 2e-6) << "sample " << j;
    }
}

// The alignment cases: where the burst must begin in the mixed output.
struct CasoAlineacion {
    double inicio;
    double tempo;
    float semitonos;
    int pista;
    double esperado;  // output second at which the burst begins
};
constexpr CasoAlineacion kCasosAlineacion[] = {
    {0.0, 1.0, 0.0f, 0, 3.0}, {-1.0, 1.0, 0.0f, 0, 4.0}, {1.0, 1.0, 2.0f, 0, 2.0},
    {0.0, 1.5, 0.0f, 0, 2.0}, {0.0, 2.0, -3.0f, 0, 2.0}, {0.0, 0.3, 0.0f, 0, 6.0},
    {0.0, 1.0, 2.0f, 1, 3.0}, {0.0, 0.8, 5.0f, 1, 3.75},
};

// Where the burst of `pista_rafaga` begins in the export of case `c`, in
// output seconds; -1 when the export failed.
double inicioExportado(const CasoAlineacion& c, const std::string& pista_rafaga,
                       const std::string& salida) {
    ParamsExportar p;
    p.rutas[c.pista] = pista_rafaga;
    p.ganancias = {0.0f, 0.0f, 0.0f};
    p.ganancias[c.pista] = 1.0f;
    std::string error;
    if (!exportar_toma(toma_desde(silencio(5.0), c.inicio, c.tempo, c.semitonos), sin_efectos(), {},
                       p, salida, error)) {
        ADD_FAILURE() << error;
        return -1.0;
    }
    const Estereo m = leer_estereo(salida);
    EXPECT_EQ(m.tramas(), 5 * 48000u + 120000u);
    return inicio_rafaga(m);
}

TEST(ExportarToma, AlineacionConTempoYTono) {
    const std::string dir = carpetaTemporal("exportar_alineacion");
    for (const CasoAlineacion& c : kCasosAlineacion) {
        // The tolerances come from the spread of the onset over 50 random
        // variants of the burst (fresh dither and start phase each; see
        // DispersionDeLaRafaga below), error against the expected second:
        //  - untouched (tempo 1, no shift): 0 .. +0.08 ms, the first loud
        //    sample 3 to 4 samples after the start; 0.1 ms.
        //  - shifted at tempo 1: +0.06 .. +1.21 ms; 3 ms.
        //  - stretched: the library's analysis windows smear the onset, by
        //    -6.9 .. +3.5 ms at tempo 1.5, -9.6 .. +4.7 ms at 2.0 with -3
        //    semitones, -6.7 .. +0.1 ms at 0.3, -3.5 .. -3.1 ms at 0.8 with +5;
        //    12 ms.
        // So the test holds for any such burst, not one file, and still
        // catches a position read at the wrong tempo (hundreds of ms here),
        // the stretcher's latency left uncompensated, or a block lost at
        // tempo 1 (10 ms).
        const double tolerancia = c.tempo != 1.0 ? 0.012 : c.semitonos != 0.0f ? 0.003 : 0.0001;
        EXPECT_NEAR(inicioExportado(c, rafaga(), dir + "/m.wav"), c.esperado, tolerancia)
            << c.inicio << " " << c.tempo << " " << c.semitonos << " stem " << c.pista;
    }
}

// The study behind the tolerance above, run by hand when the stretcher or its
// settings change (--gtest_also_run_disabled_tests): the onset error of every
// stretched case over bursts with random dither and a random start phase.
TEST(ExportarToma, DISABLED_DispersionDeLaRafaga) {
    const std::string dir = carpetaTemporal("exportar_dispersion");
    constexpr int kVariantes = 50;
    std::vector<double> menor(std::size(kCasosAlineacion), 1.0);
    std::vector<double> mayor(std::size(kCasosAlineacion), -1.0);
    std::mt19937 azar(std::random_device{}());
    for (int v = 0; v < kVariantes; ++v) {
        const std::string pista = dir + "/rafaga" + std::to_string(v) + ".wav";
        const int fase = std::uniform_int_distribution<int>(0, 99)(azar);
        // Without -R on purpose: every variant gets its own dither.
        ASSERT_EQ(velisto::prueba::ejecutar("sox -n -r 48000 -c 2 -b 16 '" + pista +
                                            "' synth 0.05 sine 1000 0 " + std::to_string(fase) +
                                            " vol 0.5 pad 3 5"),
                  0);
        for (size_t k = 0; k < std::size(kCasosAlineacion); ++k) {
            const CasoAlineacion& c = kCasosAlineacion[k];
            const double error = inicioExportado(c, pista, dir + "/m.wav") - c.esperado;
            menor[k] = std::min(menor[k], error);
            mayor[k] = std::max(mayor[k], error);
        }
    }
    for (size_t k = 0; k < std::size(kCasosAlineacion); ++k) {
        const CasoAlineacion& c = kCasosAlineacion[k];
        std::printf("inicio %.1f tempo %.1f semitonos %+.0f pista %d: error %+.2f .. %+.2f ms\n",
                    c.inicio, c.tempo, c.semitonos, c.pista, menor[k] * 1e3, mayor[k] * 1e3);
    }
}

TEST(ExportarToma, LimiteDePico) {
    const std::string dir = carpetaTemporal("exportar_pico");
    // A stem held at 0.98 (float file): gain 2 makes the mix peak at 1.96,
    // which is scaled by 0.5; gain 1 stays as it is.
    std::vector<float> constante(2 * 48000 * 6, 0.98f);
    const std::string pista = dir + "/constante.wav";
    ASSERT_TRUE(escribir_wav_flotante(pista, constante.data(), constante.size() / 2, 2, 48000));
    for (float g : {2.0f, 1.0f, 0.5f}) {
        ParamsExportar p;
        p.rutas[0] = pista;
        p.ganancias[0] = g;
        p.bits = 32;
        std::string error;
        ASSERT_TRUE(
            exportar_toma(toma_desde(silencio(1.0)), sin_efectos(), {}, p, dir + "/m.wav", error));
        const Estereo m = leer_estereo(dir + "/m.wav");
        EXPECT_NEAR(m.muestras[1000], std::min(0.98f * g, 0.98f), 1e-4) << g;
    }
}

TEST(ExportarToma, SoloVozNoAbrePistas) {
    const std::string dir = carpetaTemporal("exportar_solo_voz");
    const TomaVoz toma = toma_desde(toma3s());
    ParamsExportar p;
    p.rutas = {dir + "/falta0.opus", dir + "/falta1.opus", dir + "/falta2.opus"};
    p.ganancias = {1.0f, 1.0f, 1.0f};
    p.solo_voz = true;
    p.ganancia_voz = 0.5f;
    p.bits = 32;
    std::string error;
    ASSERT_TRUE(exportar_toma(toma, ParamsEfectos{}, {}, p, dir + "/m.wav", error)) << error;
    const Estereo m = leer_estereo(dir + "/m.wav");
    const std::vector<float> v = cadena_voz(toma, ParamsEfectos{}, {}, 2.5);
    ASSERT_EQ(m.muestras.size(), v.size());
    for (size_t j = 0; j < v.size(); j += 97) ASSERT_FLOAT_EQ(m.muestras[j], v[j] * 0.5f) << j;
}

TEST(ExportarToma, PistasQueFaltan) {
    const std::string dir = carpetaTemporal("exportar_faltan");
    const std::string falta = dir + "/no_existe.opus";
    std::string error;
    ParamsExportar p;
    // Gain 0: never opened.
    p.rutas = {falta, falta, falta};
    p.ganancias = {0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(exportar_toma(toma_desde(toma3s()), ParamsEfectos{}, {}, p, dir + "/a.wav", error))
        << error;
    // With a gain it fails, naming the stem, and writes nothing.
    p.rutas = {"", falta, ""};
    p.ganancias = {1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(
        exportar_toma(toma_desde(toma3s()), ParamsEfectos{}, {}, p, dir + "/b.wav", error));
    EXPECT_EQ(error, "no se puede leer la pista: " + falta);
    EXPECT_FALSE(std::filesystem::exists(dir + "/b.wav"));
}

TEST(ExportarToma, SalidaQueNoSePuedeEscribir) {
    const std::string dir = carpetaTemporal("exportar_no_escribe");
    const std::string salida = dir + "/no/existe/m.wav";
    std::string error;
    EXPECT_FALSE(
        exportar_toma(toma_desde(toma3s()), ParamsEfectos{}, {}, ParamsExportar{}, salida, error));
    EXPECT_EQ(error, "no se puede escribir " + salida);
}

TEST(ExportarToma, FormatoSegunSoxConTodosLosEfectos) {
    const std::string dir = carpetaTemporal("exportar_sox");
    const std::string acomp =
        fixture("efectos_acomp.opus", "opusenc --quiet --serial 1 '" + acompanamiento() + "' {}");
    ASSERT_FALSE(acomp.empty());
    const std::string take44 = fixture(
        "efectos_toma_44k.wav", "sox -R -n -r 44100 -c 1 -b 16 {} synth 2 sawtooth 220 vol 0.3");
    std::vector<NotaRef> notas(1);
    notas[0].inicio = 0.0;
    notas[0].fin = 10.0;
    notas[0].midi = 57.0f;
    ParamsEfectos todo;
    todo.correccion = 1.0f;
    todo.armonia = 0.8f;
    todo.voces = 3;
    todo.eco_mezcla = 0.4f;
    todo.reverb_mezcla = 0.5f;
    struct Caso {
        int32_t bits;
        const char* precision;
        const char* codificacion;
    };
    for (const Caso c :
         {Caso{24, "16-bit", "Signed Integer PCM"}, Caso{16, "16-bit", "Signed Integer PCM"},
          Caso{32, "25-bit", "Floating Point PCM"}}) {
        ParamsExportar p;
        p.rutas[0] = acomp;
        p.bits = c.bits;
        std::string error;
        const std::string salida = dir + "/m" + std::to_string(c.bits) + ".wav";
        ASSERT_TRUE(
            exportar_toma(toma_desde(take44, 0.0, 1.0, 1.0f), todo, notas, p, salida, error))
            << error;
        const std::string info = salidaDe("sox --i '" + salida + "'");
        EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
        EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("Precision      : ") + c.precision), std::string::npos)
            << info;
        EXPECT_NE(info.find(c.codificacion), std::string::npos) << info;
        // 2 s of take plus the 2.5 s tail.
        EXPECT_NE(info.find("= 198450 samples"), std::string::npos) << info;
    }
    // The tails ring on after the take: echo and room are audible there.
    const Estereo m = leer_estereo(dir + "/m32.wav");
    double cola = 0.0;
    for (size_t i = 2 * 88200 + 2 * 4410; i < 2 * 88200 + 2 * 22050; ++i)
        cola += double(m.muestras[i]) * m.muestras[i];
    EXPECT_GT(cola, 0.0);
}

}  // namespace
}  // namespace vn
