// The stem decoders on real files: lengths at the output rate, rate
// conversion that loses no frames at the end, exact seeks, channel folding,
// and the whole-file decode used by the take export.
#include "archivos/decodificador.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "archivos/archivo_audio.h"
#include "soporte/fixtures.h"

using velisto::prueba::fixture;

namespace {

// Reads the whole file in odd-sized pieces, as the store's thread does.
std::vector<float> leerTodo(vn::Decodificador& d) {
    std::vector<float> todo;
    std::vector<float> trozo(2 * 1237);
    for (;;) {
        const int64_t n = d.leer(trozo.data(), 1237);
        todo.insert(todo.end(), trozo.begin(), trozo.begin() + 2 * n);
        if (n < 1237) break;
    }
    return todo;
}

// A left/right-different signal: 300 Hz on the left, 500 Hz on the right.
std::string estereo(const std::string& nombre, const std::string& codificar) {
    return fixture(
        nombre,
        "sox -R -n -r 44100 -c 2 -b 16 -t wav - synth 2 sine 300 sine 500 vol 0.5 " + codificar);
}

}  // namespace

TEST(Decodificador, LongitudYLecturaCoincidenEnCadaFormatoYTasa) {
    struct Caso {
        std::string ruta;
        int32_t tasa;
        int64_t tramas;
    };
    const std::string wav = estereo("dec_44_2.wav", "| sox -R - {}");
    const std::string flac = estereo("dec_44_2.flac", "| sox -R - {}");
    const std::string mp3 = estereo("dec_44_2.mp3", "| lame --quiet -b 192 - {}");
    const std::string opus = estereo("dec_44_2.opus", "| opusenc --quiet --serial 1 - {}");
    const Caso casos[] = {
        {wav, 44100, 88200}, {wav, 48000, 96000},  {flac, 48000, 96000},
        {mp3, 48000, 96000}, {opus, 48000, 96000}, {opus, 44100, 88200},
    };
    for (const Caso& c : casos) {
        ASSERT_FALSE(c.ruta.empty());
        auto d = vn::Decodificador::abrir(c.ruta, c.tasa);
        ASSERT_TRUE(d) << c.ruta;
        EXPECT_EQ(d->tramas(), c.tramas) << c.ruta << " @" << c.tasa;
        // The converter's tail is flushed: reading yields the whole length.
        const std::vector<float> todo = leerTodo(*d);
        EXPECT_NEAR(static_cast<double>(todo.size() / 2), static_cast<double>(c.tramas), 1.0)
            << c.ruta << " @" << c.tasa;
        // The last 10 ms still carry the tone (not zeros from a lost tail).
        double energia = 0;
        for (size_t i = todo.size() - 2 * 480; i < todo.size(); ++i) energia += todo[i] * todo[i];
        EXPECT_GT(energia / 960.0, 0.01) << c.ruta << " @" << c.tasa;
    }
}

// Lag (in frames, within ±40) at which `trozo` best matches `todo` from
// frame `destino` on, by normalised correlation of the left channel.
int mejorDesfase(const std::vector<float>& trozo, const std::vector<float>& todo, int64_t destino) {
    int mejor = 0;
    double mejor_c = -2;
    for (int lag = -40; lag <= 40; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (int64_t i = 400; i < static_cast<int64_t>(trozo.size() / 2); ++i) {
            const double x = trozo[2 * i], y = todo[2 * (destino + lag + i)];
            xy += x * y, xx += x * x, yy += y * y;
        }
        const double c = xy / std::sqrt(xx * yy + 1e-30);
        if (c > mejor_c) mejor_c = c, mejor = lag;
    }
    return mejor;
}

TEST(Decodificador, BuscarLlegaALaTramaExacta) {
    // Noise, so that only one lag matches.
    const std::string wav =
        fixture("dec_ruido_44.wav", "sox -R -n -r 44100 -c 2 -b 16 {} synth 2 whitenoise vol 0.5");
    const std::string opus =
        fixture("dec_ruido.opus",
                "sox -R -n -r 48000 -c 2 -b 16 -t wav - synth 2 whitenoise vol "
                "0.5 | opusenc --quiet --serial 1 --bitrate 256 - {}");
    const std::string mp3 = fixture("dec_ruido.mp3",
                                    "sox -R -n -r 44100 -c 2 -b 16 -t wav - synth 2 whitenoise vol "
                                    "0.5 | lame --quiet -b 320 - {}");
    for (const std::string& ruta : {wav, opus, mp3}) {
        ASSERT_FALSE(ruta.empty());
        for (int32_t tasa : {44100, 48000}) {
            auto d = vn::Decodificador::abrir(ruta, tasa);
            ASSERT_TRUE(d);
            const std::vector<float> todo = leerTodo(*d);
            for (int64_t destino : {int64_t{0}, int64_t{12345}, int64_t{60001}}) {
                ASSERT_TRUE(d->buscar(destino));
                std::vector<float> trozo(2 * 2000);
                ASSERT_EQ(d->leer(trozo.data(), 2000), 2000);
                EXPECT_EQ(mejorDesfase(trozo, todo, destino), 0)
                    << ruta << " @" << tasa << " to " << destino;
                if (ruta == wav && tasa == 44100) {
                    // Lossless and unconverted: the very same samples.
                    for (int i = 0; i < 4000; ++i) ASSERT_EQ(trozo[i], todo[2 * destino + i]);
                }
            }
        }
    }
}

TEST(Decodificador, MonoSeDuplicaYMasDeDosCanalesSeMezclan) {
    const std::string mono =
        fixture("dec_mono.wav", "sox -R -n -r 48000 -c 1 -b 16 {} synth 0.5 sine 440 vol 0.5");
    const std::string cuatro =
        fixture("dec_4ch.wav", "sox -R -n -r 48000 -c 4 -b 16 {} synth 0.5 sine 440 vol 0.5");
    for (const std::string& ruta : {mono, cuatro}) {
        auto d = vn::Decodificador::abrir(ruta, 48000);
        ASSERT_TRUE(d) << ruta;
        const std::vector<float> todo = leerTodo(*d);
        ASSERT_EQ(todo.size(), 2u * 24000);
        double pico = 0;
        for (size_t i = 0; i < todo.size(); i += 2) {
            ASSERT_EQ(todo[i], todo[i + 1]);
            pico = std::max<double>(pico, std::abs(todo[i]));
        }
        EXPECT_NEAR(pico, 0.5, 0.02) << ruta;
    }
}

TEST(Decodificador, ArchivosQueNoSonAudioNoAbren) {
    EXPECT_FALSE(vn::Decodificador::abrir("/no/existe.opus", 48000));
    EXPECT_FALSE(vn::Decodificador::abrir(VELISTO_FUENTES "/CMakeLists.txt", 48000));
    const std::string wav = estereo("dec_44_2.wav", "| sox -R - {}");
    EXPECT_FALSE(vn::Decodificador::abrir(wav, 0));
}

TEST(DecodificarArchivo, TramoConSilencioAntesYDespues) {
    // Lossless at the asked rate, so every supplied sample is the file's own.
    const std::string wav = fixture(
        "dec_48_2.wav", "sox -R -n -r 48000 -c 2 -b 16 {} synth 2 sine 300 sine 500 vol 0.5");
    std::vector<float> completo, salida;
    std::string error;
    ASSERT_TRUE(vn::decodificar_archivo(wav, 48000, 0, 96000, completo, error));

    // Entirely before the start: silence, right length.
    ASSERT_TRUE(vn::decodificar_archivo(wav, 48000, -100, 50, salida, error));
    ASSERT_EQ(salida.size(), 100u);
    for (float v : salida) ASSERT_EQ(v, 0.0f);

    // Straddling the start: 1000 frames of silence, then the file from 0.
    ASSERT_TRUE(vn::decodificar_archivo(wav, 48000, -1000, 3000, salida, error));
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(salida[i], 0.0f);
    for (int i = 0; i < 4000; ++i) ASSERT_EQ(salida[2000 + i], completo[i]);

    // Straddling the end: the file's last frames, then silence.
    ASSERT_TRUE(vn::decodificar_archivo(wav, 48000, 95000, 3000, salida, error));
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(salida[i], completo[2 * 95000 + i]);
    for (int i = 2000; i < 6000; ++i) ASSERT_EQ(salida[i], 0.0f);

    // Wholly past the end: silence.
    ASSERT_TRUE(vn::decodificar_archivo(wav, 48000, 500000, 100, salida, error));
    for (float v : salida) ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(error.empty());

    EXPECT_FALSE(vn::decodificar_archivo("/no/existe.opus", 48000, 0, 10, salida, error));
    EXPECT_EQ(error, "no se puede leer la pista: /no/existe.opus");
    EXPECT_EQ(salida.size(), 20u);
}
