// vn_puntuar_wav through the shared library, on takes sung by sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "soporte/fixtures.h"
#include "soporte/tuberia.h"
#include "velisto_nucleo.h"

using namespace velisto::prueba;

namespace {

// Twelve notes, every fourth one long, grouped in three phrases of four.
// No step is a semitone: on easy, the tail of a note a semitone away would
// count as an early onset of the next one (within 90 cents) and cost a
// little rhythm even for a flawless singer.
std::vector<VnNota> notas() {
    std::vector<VnNota> n;
    double t = 0.5;
    const float alturas[] = {60, 62, 64, 67, 69, 72, 74, 76, 72, 69, 65, 60};
    for (int i = 0; i < 12; ++i) {
        const double largo = i % 4 == 3 ? 1.4 : 0.45;
        VnNota v{};
        v.inicio = t;
        v.fin = t + largo;
        v.midi = alturas[i];
        v.dorada = i == 5;
        v.confianza = 0.9f;
        n.push_back(v);
        t += largo + 0.25;
    }
    return n;
}

std::vector<VnFrase> frases() {
    const auto n = notas();
    std::vector<VnFrase> f;
    for (size_t i = 0; i < n.size(); i += 4) f.push_back({n[i].inicio - 0.1, n[i + 3].fin + 0.05});
    return f;
}

// A take that sings every note as a sine from 40 ms before its start to
// 40 ms after its end, `semitonos` off the reference, recorded at the song
// tempo `tempo` from song time `inicio` (16-bit, 48 kHz, as the recorder
// writes them). sox makes each piece; the pieces are concatenated.
std::string tomaCantada(double semitonos, double tempo = 1.0, double inicio = 0.0) {
    std::ostringstream nombre;
    nombre << "toma_cantada_" << semitonos << "_" << tempo << "_" << inicio << ".wav";
    std::ostringstream cmd;
    cmd << "d=$(mktemp -d) && ";
    double pos = inicio;  // song time reached so far
    int k = 0;
    auto pieza = [&](double segundos_cancion, const std::string& sintesis) {
        char f[32];
        std::snprintf(f, sizeof f, "%03d.wav", k++);
        cmd << "sox -R -D -n -r 48000 -b 16 -c 1 $d/" << f << " " << sintesis << " "
            << segundos_cancion / tempo << " && ";
    };
    for (const auto& n : notas()) {
        const double desde = n.inicio - 0.04, hasta = n.fin + 0.04;
        if (desde > pos) pieza(desde - pos, "trim 0");
        const double hz = 440.0 * std::pow(2.0, (n.midi + semitonos - 69.0) / 12.0);
        std::ostringstream s;
        s.precision(10);
        s << "synth sine " << hz << " gain -8 trim 0";
        pieza(hasta - std::max(desde, pos), s.str());
        pos = hasta;
    }
    pieza(0.5, "trim 0");
    cmd << "sox -R $d/*.wav {} && rm -rf $d";
    return fixture(nombre.str(), cmd.str());
}

int32_t puntuar(const std::string& ruta, int32_t dificultad, VnResultado* r,
                VnFraseRes* fr = nullptr, int32_t cap = 0, double inicio = 0.0, double tempo = 1.0,
                float transp = 0.0f) {
    const auto n = notas();
    const auto f = frases();
    return vn_puntuar_wav(ruta.c_str(), inicio, tempo, transp, dificultad, n.data(),
                          static_cast<int32_t>(n.size()), f.data(), static_cast<int32_t>(f.size()),
                          r, fr, cap);
}

}  // namespace

TEST(PuntuarWav, FallosDeRuta) {
    VnResultado r{};
    EXPECT_EQ(vn_puntuar_wav(nullptr, 0, 1, 0, 1, nullptr, 0, nullptr, 0, &r, nullptr, 0), -1);
    const std::string dir = carpetaTemporal("puntuar_fallos");
    EXPECT_EQ(puntuar(dir + "/no_existe.wav", 1, &r), -2);
    const std::string aiff = fixture("no_wav.aiff", "sox -R -n -r 8000 {} synth 0.1 sine 440");
    EXPECT_EQ(puntuar(aiff, 1, &r), -2);
    // Rates a tracker cannot serve are refused like an unreadable file.
    for (const char* tasa : {"4000", "384000"}) {
        const std::string ruta =
            fixture(std::string("tasa_") + tasa + ".wav",
                    std::string("sox -R -n -r ") + tasa + " -b 16 {} synth 0.5 sine 440");
        ASSERT_FALSE(ruta.empty());
        EXPECT_EQ(puntuar(ruta, 1, &r), -2) << tasa;
    }
}

// A named pipe or an endless device is refused like an unreadable file,
// without blocking or reading for ever.
TEST(PuntuarWav, TuberiaYDispositivoSeRechazanSinBloquear) {
    const std::string tuberia = carpetaTemporal("puntuar_tuberia") + "/toma.wav";
    ASSERT_TRUE(velisto::prueba::hacerTuberia(tuberia));
    VnResultado r{};
    EXPECT_EQ(velisto::prueba::sinBloquear(tuberia, [&] { return puntuar(tuberia, 1, &r); }), -2);
    EXPECT_EQ(puntuar("/dev/zero", 1, &r), -2);
}

// A singer exactly on every reference note reaches the top at every
// difficulty; capacity 1 copies one phrase and still reports all three.
TEST(PuntuarWav, CantantePerfecto) {
    const std::string ruta = tomaCantada(0);
    ASSERT_FALSE(ruta.empty());
    ASSERT_EQ(salidaDe("sox --i -r '" + ruta + "'"), "48000\n");
    for (int d : {0, 1, 2, 7}) {
        VnResultado r{};
        VnFraseRes fr[4] = {};
        EXPECT_EQ(puntuar(ruta, d, &r, fr, 4), 3);
        EXPECT_EQ(r.total, 10000) << d;
        EXPECT_EQ(r.frases, 3);
        EXPECT_GT(r.afinacion, 0.999);
        EXPECT_EQ(r.ritmo, 1.0);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(fr[i].estrellas, 5) << d << " phrase " << i;
        EXPECT_EQ(fr[3].estrellas, 0);  // beyond the count: untouched
        int cuenta = 0;
        for (const auto& g : r.registros) cuenta += g.cuenta;
        EXPECT_EQ(cuenta, 9 * 45 + 3 * 140);  // every frame inside a note
    }
    VnFraseRes una[2];
    std::memset(una, 0x5A, sizeof una);
    EXPECT_EQ(puntuar(ruta, 1, nullptr, una, 1), 3);
    EXPECT_NEAR(una[0].inicio, 0.4, 1e-12);
    EXPECT_EQ(una[0].estrellas, 5);
    EXPECT_EQ(una[1].estrellas, 0x5A5A5A5A);
    EXPECT_EQ(puntuar(ruta, 1, nullptr, nullptr, 5), 3);
}

// 70 cents flat: still in tune on easy (100 cents), far lower on medium
// and hard; silence scores nothing.
TEST(PuntuarWav, DesafinadoYSilencio) {
    const std::string bajo = tomaCantada(-0.7);
    VnResultado r[3];
    for (int d = 0; d < 3; ++d) EXPECT_EQ(puntuar(bajo, d, &r[d]), 3);
    EXPECT_GT(r[0].total, 9500);
    EXPECT_LT(r[1].total, 2500);
    EXPECT_LT(r[2].total, 2500);
    EXPECT_NEAR(r[1].registros[1].cents, -70.0, 3.0);

    const std::string silencio =
        fixture("silencio_16b.wav", "sox -R -n -r 48000 -b 16 {} trim 0 10");
    VnResultado s{};
    VnFraseRes fr[3];
    EXPECT_EQ(puntuar(silencio, 1, &s, fr, 3), 3);
    EXPECT_EQ(s.total, 0);
    EXPECT_EQ(s.afinacion, 0.0);
    for (const auto& f : fr) EXPECT_EQ(f.puntos, 0);
}

// The take's frames are placed at song time t * tempo + start, and the
// transposition moves the expected notes.
TEST(PuntuarWav, TempoInicioYTransposicion) {
    const std::string ruta = tomaCantada(2, 0.8, 0.3);
    VnResultado r{};
    EXPECT_EQ(puntuar(ruta, 2, &r, nullptr, 0, 0.3, 0.8, 2.0f), 3);
    EXPECT_GE(r.total, 9900);
    EXPECT_EQ(puntuar(ruta, 2, &r, nullptr, 0, 0.3, 0.8, 0.0f), 3);
    EXPECT_LT(r.total, 2500);
    EXPECT_EQ(puntuar(ruta, 2, &r, nullptr, 0, 0.3, 1.0, 2.0f), 3);
    EXPECT_LT(r.total, 5000);
}

// The transposition is bounded as the engine bounds the key: a huge one
// once scored silence at 1310 and scores as 12 semitones now.
TEST(PuntuarWav, TransposicionAcotadaComoElTono) {
    VnResultado r{};
    const std::string silencio =
        fixture("silencio_16b.wav", "sox -R -n -r 48000 -b 16 {} trim 0 10");
    ASSERT_FALSE(silencio.empty());
    for (float t : {1e30f, -1e30f, 13.0f}) {
        EXPECT_EQ(puntuar(silencio, 0, &r, nullptr, 0, 0.0, 1.0, t), 3);
        EXPECT_EQ(r.total, 0) << t;
    }
    const std::string ruta = tomaCantada(0);
    puntuar(ruta, 1, &r, nullptr, 0, 0.0, 1.0, 12.0f);
    const int32_t doce = r.total;
    puntuar(ruta, 1, &r, nullptr, 0, 0.0, 1.0, 1e30f);
    EXPECT_EQ(r.total, doce);
}

// Non-finite arguments and notes must neither crash nor poison the result.
TEST(PuntuarWav, EntradasNoFinitas) {
    const std::string ruta = tomaCantada(0);
    VnResultado r{};
    EXPECT_EQ(puntuar(ruta, 1, &r, nullptr, 0, NAN, INFINITY, NAN), 3);
    EXPECT_GE(r.total, 9900);  // read as start 0, tempo 1, no transposition
    auto n = notas();
    n[0].inicio = NAN;
    n[1].fin = INFINITY;
    n[2].midi = NAN;
    n[3].confianza = NAN;
    VnFrase f[2] = {{NAN, 1.0}, {0.0, INFINITY}};
    EXPECT_EQ(vn_puntuar_wav(ruta.c_str(), 0, 1, 0, 1, n.data(), 12, f, 2, &r, nullptr, 0), 1);
    EXPECT_GE(r.total, 0);
    EXPECT_LE(r.total, 10000);
    EXPECT_TRUE(std::isfinite(r.afinacion) && std::isfinite(r.ritmo) &&
                std::isfinite(r.notas_largas));
    // A null or negative-count reference is an empty one.
    EXPECT_EQ(vn_puntuar_wav(ruta.c_str(), 0, 1, 0, 1, nullptr, 12, nullptr, -3, &r, nullptr, 0),
              0);
    EXPECT_EQ(r.total, 0);
}

// Regression: a take whose recording was cut short by a crash still has its
// provisional header (RIFF size 36, data size 0); it used to score as an
// empty take.
TEST(PuntuarWav, TomaCortadaConTamanoCeroPuntua) {
    const std::string entera = tomaCantada(0);
    std::ifstream f(entera, std::ios::binary);
    std::vector<char> b{std::istreambuf_iterator<char>(f), {}};
    ASSERT_GT(b.size(), 44u);
    ASSERT_EQ(std::string(b.data() + 36, 4), "data");  // sox wrote the plain 44-byte header
    const uint32_t treinta_y_seis = 36, cero = 0;
    std::memcpy(b.data() + 4, &treinta_y_seis, 4);
    std::memcpy(b.data() + 40, &cero, 4);
    const std::string cortada = carpetaTemporal("puntuar_cortada") + "/toma.wav";
    std::ofstream(cortada, std::ios::binary)
        .write(b.data(), static_cast<std::streamsize>(b.size()));
    VnResultado r{};
    EXPECT_EQ(puntuar(cortada, 1, &r), 3);
    EXPECT_EQ(r.total, 10000);
}
