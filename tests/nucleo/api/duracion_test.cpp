// vn_duracion_archivo through the shared library, on files made by real
// encoders (sox, lame, opusenc) in every format and layout a stem may have.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "soporte/fixtures.h"
#include "soporte/tuberia.h"
#include "velisto_nucleo.h"

using velisto::prueba::carpetaTemporal;
using velisto::prueba::fixture;

namespace {

struct Caso {
    const char* nombre;
    const char* comando;
    double segundos;
    double tolerancia;
};

// 1.5 s of tone at each rate and channel count. MP3 frames carry the
// encoder's delay and padding, which the decoder trims by the LAME tag; a
// 44.1 kHz source of Opus is resampled by the encoder. Both get a millisecond.
const Caso kCasos[] = {
    {"dur_48_2.wav", "sox -R -n -r 48000 -c 2 -b 16 {} synth 1.5 sine 440 vol 0.5", 1.5, 1e-6},
    {"dur_44_1.wav", "sox -R -n -r 44100 -c 1 -b 16 {} synth 1.5 sine 440 vol 0.5", 1.5, 1e-6},
    {"dur_48_1.flac", "sox -R -n -r 48000 -c 1 {} synth 1.5 sine 440 vol 0.5", 1.5, 1e-6},
    {"dur_44_2.flac", "sox -R -n -r 44100 -c 2 {} synth 1.5 sine 440 vol 0.5", 1.5, 1e-6},
    {"dur_44_2.mp3",
     "sox -R -n -r 44100 -c 2 -b 16 -t wav - synth 1.5 sine 440 vol 0.5 | lame --quiet -b 128 - {}",
     1.5, 1e-3},
    {"dur_48_1.mp3",
     "sox -R -n -r 48000 -c 1 -b 16 -t wav - synth 1.5 sine 440 vol 0.5 | lame --quiet -b 96 - {}",
     1.5, 1e-3},
    {"dur_48_2.opus",
     "sox -R -n -r 48000 -c 2 -b 16 -t wav - synth 1.5 sine 440 vol 0.5 | opusenc --quiet --serial "
     "1 - {}",
     1.5, 1e-6},
    {"dur_44_1.opus",
     "sox -R -n -r 44100 -c 1 -b 16 -t wav - synth 1.5 sine 440 vol 0.5 | opusenc --quiet --serial "
     "1 - {}",
     1.5, 1e-3},
};

}  // namespace

TEST(DuracionArchivo, TablaDeFormatos) {
    for (const Caso& c : kCasos) {
        const std::string ruta = fixture(c.nombre, c.comando);
        ASSERT_FALSE(ruta.empty()) << c.nombre;
        EXPECT_NEAR(vn_duracion_archivo(ruta.c_str()), c.segundos, c.tolerancia) << c.nombre;
    }
}

TEST(DuracionArchivo, OpusReconocidoPorContenidoNoPorNombre) {
    const std::string opus =
        fixture("dur_48_2.opus",
                "sox -R -n -r 48000 -c 2 -b 16 -t wav - synth 1.5 sine 440 vol 0.5 | "
                "opusenc --quiet --serial 1 - {}");
    const std::string disfrazado = carpetaTemporal("duracion") + "/pista.wav";
    {
        std::ifstream o(opus, std::ios::binary);
        std::ofstream d(disfrazado, std::ios::binary);
        d << o.rdbuf();
    }
    EXPECT_NEAR(vn_duracion_archivo(disfrazado.c_str()), 1.5, 1e-6);
}

TEST(DuracionArchivo, FallosDanMenosUno) {
    const std::string carpeta = carpetaTemporal("duracion");
    const std::string vacio = carpeta + "/vacio.opus";
    std::ofstream(vacio).close();
    const std::string texto = carpeta + "/texto.wav";
    std::ofstream(texto) << "esto no es audio, solo texto que finge ser un WAV\n";
    const std::string cortado = carpeta + "/cortado.opus";
    {
        // An Ogg page header and nothing else: recognised as Ogg, unreadable.
        std::ofstream f(cortado, std::ios::binary);
        f << "OggS" << std::string(60, '\0');
    }
    const std::string sin_muestras = fixture("dur_cero.wav", "sox -R -n -r 48000 -c 1 {} trim 0 0");

    EXPECT_EQ(vn_duracion_archivo(nullptr), -1.0);
    EXPECT_EQ(vn_duracion_archivo((carpeta + "/no_existe.opus").c_str()), -1.0);
    EXPECT_EQ(vn_duracion_archivo(vacio.c_str()), -1.0);
    EXPECT_EQ(vn_duracion_archivo(texto.c_str()), -1.0);
    EXPECT_EQ(vn_duracion_archivo(cortado.c_str()), -1.0);
    EXPECT_EQ(vn_duracion_archivo(carpeta.c_str()), -1.0);  // a folder
    EXPECT_EQ(vn_duracion_archivo("/dev/zero"), -1.0);
    // A named pipe, as a file picked by the user may be: refused at once
    // (the call runs on the interface thread).
    for (const char* nombre : {"/tuberia.wav", "/tuberia.opus"}) {
        const std::string tuberia = carpeta + nombre;
        ASSERT_TRUE(velisto::prueba::hacerTuberia(tuberia));
        EXPECT_EQ(velisto::prueba::sinBloquear(
                      tuberia, [&] { return vn_duracion_archivo(tuberia.c_str()); }),
                  -1.0);
    }
    ASSERT_FALSE(sin_muestras.empty());
    EXPECT_EQ(vn_duracion_archivo(sin_muestras.c_str()), -1.0);
}
