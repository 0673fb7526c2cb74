// The core's RIFF reader and writers against sox, and crafted files for the
// cases sox does not write.
#include "archivos/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "soporte/fixtures.h"

using namespace velisto::prueba;

namespace {

// A path that cannot be opened gives an empty vector, not an error, so callers check the size
// before they index into the bytes.
std::vector<uint8_t> leerBytes(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The stream is flushed and closed when the function returns, so the reader under test can open
// the same path straight afterwards.
void guardarBytes(const std::string& ruta, const std::vector<uint8_t>& b) {
    std::ofstream f(ruta, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// sox's own decoding of a file, as raw 32-bit floats with every channel.
std::vector<float> decodificadoPorSox(const std::string& ruta) {
    // The single quotes keep a path with spaces as one shell argument. The output is headerless,
    // so all that comes back is sample data, interleaved by channel.
    const std::string raw = salidaDe("sox -R '" + ruta + "' -t f32 -");
    std::vector<float> v(raw.size() / 4);
    std::memcpy(v.data(), raw.data(), v.size() * 4);
    return v;
}

// The leading "0" keeps std::stoi from throwing when sox prints nothing: the result is then 0 and
// the comparison in the test fails normally. It does not change a real answer, since "048000\n"
// still parses in base 10 as 48000.
int soxInfo(const std::string& opcion, const std::string& ruta) {
    return std::stoi("0" + salidaDe("sox --i " + opcion + " '" + ruta + "' 2>/dev/null"));
}

// A RIFF file made of chunks, for the layouts sox never writes.
struct Riff {
    // The file image built so far. Its RIFF size, bytes 4 to 7, stays zero until tamano or
    // ajustarTamano fills it in.
    std::vector<uint8_t> b;
    Riff() {
        // The literal has zero bytes inside, so it is copied by length. Treated as a C string it
        // would end after "RIFF".
        static const char cabeza[] = "RIFF\0\0\0\0WAVE";
        b.assign(cabeza, cabeza + 12);
    }
    // Appends one chunk and returns the object for chaining. A negative largo declares the true
    // body size; any other value is written as given, so a chunk can announce 1000 bytes and hold
    // 8.
    Riff& trozo(const char* id, const std::vector<uint8_t>& cuerpo, int64_t largo = -1) {
        b.insert(b.end(), id, id + 4);
        poner32(largo < 0 ? static_cast<uint32_t>(cuerpo.size()) : static_cast<uint32_t>(largo));
        b.insert(b.end(), cuerpo.begin(), cuerpo.end());
        // RIFF chunks start on even offsets, and the pad byte is not counted in the size: a 3-byte
        // body declares 3 and takes up 4. With an explicit largo no padding is added, so the file
        // ends exactly where the case wants it to.
        if (largo < 0 && cuerpo.size() % 2 == 1) b.push_back(0);
        return *this;
    }
    // Shifting gives little-endian order whatever the host: 1000 (0x3E8) becomes E8 03 00 00.
    void poner32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    Riff& tamano(uint32_t v) {
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    // The RIFF size leaves out its own 8-byte header, so a 44-byte file declares 36. Call it last
    // in the chain, because chunks added later are not counted. Several cases skip it and must
    // read correctly with a RIFF size of zero.
    Riff& ajustarTamano() { return tamano(static_cast<uint32_t>(b.size() - 8)); }
};

// Builds the body of a "fmt " chunk: 16 bytes, or the 40-byte extensible form when extensible_sub
// is not negative. In that form tag is ignored and extensible_sub carries the sample format. The
// byte rate at offset 8 stays zero, as do the extensible valid bits and channel mask, so these
// cases also show that the reader accepts them that way.
std::vector<uint8_t> fmt(uint16_t tag, uint16_t canales, uint32_t tasa, uint16_t bits,
                         int extensible_sub = -1) {
    std::vector<uint8_t> f(extensible_sub >= 0 ? 40 : 16, 0);
    auto p16 = [&](size_t o, uint16_t v) {
        f[o] = static_cast<uint8_t>(v);
        f[o + 1] = static_cast<uint8_t>(v >> 8);
    };
    p16(0, extensible_sub >= 0 ? 0xFFFE : tag);
    p16(2, canales);
    for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<uint8_t>(tasa >> (8 * i));
    // Bytes per frame: 2 channels of 16 bits give 4, one channel of 24 bits gives 3.
    p16(12, static_cast<uint16_t>(canales * bits / 8));
    p16(14, bits);
    if (extensible_sub >= 0) {
        // The extension's length: the 22 bytes after this field, which ends at offset 18, complete
        // the 40.
        p16(16, 22);
        // The subformat identifier starts at offset 24 and its first two bytes hold the real
        // format tag, 1 for PCM or 3 for float.
        p16(24, static_cast<uint16_t>(extensible_sub));
    }
    return f;
}

// Little-endian 16-bit samples: -16384 is 0xC000 and is stored as 00 C0. The reader divides by
// 32768, so it comes back as -0.5.
std::vector<uint8_t> pcm16(std::initializer_list<int16_t> v) {
    std::vector<uint8_t> b;
    for (int16_t s : v) {
        b.push_back(static_cast<uint8_t>(s));
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    return b;
}

}  // namespace

// Files written by sox: every accepted layout reads as the mean of sox's own
// decoding of the channels, with sox's rate and length.
TEST(Wav, ArchivosDeSox) {
    struct Caso {
        const char* nombre;
        const char* formato;  // sox output options
        int canales;
    };
    // The last column must agree with the -c option beside it, because it is the stride used to
    // walk sox's interleaved samples.
    const Caso casos[] = {
        {"pcm16_mono", "-r 44100 -b 16 -c 1", 1},
        {"pcm16_estereo", "-r 48000 -b 16 -c 2", 2},
        {"pcm24_estereo_extensible", "-r 48000 -b 24 -c 2", 2},
        {"pcm32_mono", "-r 22050 -b 32 -e signed-integer -c 1", 1},
        {"flotante_mono", "-r 16000 -b 32 -e floating-point -c 1", 1},
        {"flotante_3c_extensible", "-r 32000 -b 32 -e floating-point -c 3", 3},
        {"pcm16_6c_extensible", "-r 48000 -b 16 -c 6", 6},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The channels get tones of different frequencies, so a reader that kept just one channel
        // would not match the mean. -D turns dither off, which would otherwise add noise to the
        // samples.
        const std::string ruta = fixture(std::string("wav_") + c.nombre + ".wav",
                                         std::string("sox -R -D -n ") + c.formato +
                                             " {} synth 0.3 sine 440 sine 660 sine 880 "
                                             "sine 220 sine 330 sine 550 gain -3");
        ASSERT_FALSE(ruta.empty());
        vn::SenalWav s;
        std::string error;
        ASSERT_TRUE(vn::leer_wav(ruta, s, &error)) << error;
        EXPECT_EQ(s.tasa, soxInfo("-r", ruta));
        EXPECT_EQ(static_cast<int>(s.muestras.size()), soxInfo("-s", ruta));
        const auto sox = decodificadoPorSox(ruta);
        // The reader gives one sample per frame and sox gives one per channel. This must hold
        // before the loop below indexes both vectors.
        ASSERT_EQ(sox.size(), s.muestras.size() * c.canales);
        for (size_t i = 0; i < s.muestras.size(); ++i) {
            // The tolerance covers float rounding in the sum and the division, which the reader
            // may do in another order.
            float m = 0;
            for (int k = 0; k < c.canales; ++k) m += sox[i * c.canales + k];
            ASSERT_NEAR(s.muestras[i], m / c.canales, 1e-6f) << i;
        }
    }
}

// Crafted layouts and broken files, each with its outcome.
TEST(Wav, ArchivosHechosAMano) {
    // Divided by 32768 these are 0.5, -0.5, 0.25 and 0, all exact in binary, so the results can be
    // compared with plain equality.
    const auto datos4 = pcm16({16384, -16384, 8192, 0});
    const std::vector<float> cuatro = {0.5f, -0.5f, 0.25f, 0.0f};
    struct Caso {
        const char* nombre;
        std::vector<uint8_t> bytes;
        const char* error;  // nullptr: reads
        std::vector<float> esperado;
    };
    std::vector<uint8_t> ocho_bits = {0x80, 0xC0};
    const Caso casos[] = {
        {"cabecera de 44 bytes y datos vacios",
         Riff().trozo("fmt ", fmt(1, 1, 48000, 16)).trozo("data", {}).ajustarTamano().b, nullptr, {}},
        {"estereo 0.5 / -0.5 se anula",
         Riff().trozo("fmt ", fmt(1, 2, 48000, 16)).trozo("data", pcm16({16384, -16384, 16384, -16384})).ajustarTamano().b,
         nullptr, {0.0f, 0.0f}},
        {"trozo impar antes de datos, con su byte de relleno",
         Riff().trozo("fmt ", fmt(1, 1, 8000, 16)).trozo("junk", {1, 2, 3}).trozo("data", datos4).ajustarTamano().b,
         nullptr, cuatro},
        {"LIST entre fmt y data",
         Riff().trozo("fmt ", fmt(1, 1, 8000, 16)).trozo("LIST", std::vector<uint8_t>(26, 'x')).trozo("data", datos4).ajustarTamano().b,
         nullptr, cuatro},
        {"data mas largo que el archivo da lo presente",
         Riff().trozo("fmt ", fmt(1, 1, 8000, 16)).trozo("data", datos4, 1000).ajustarTamano().b,
         nullptr, cuatro},
        {"marco parcial al final se ignora",
         [&] {
             // Nine bytes of 16-bit mono are four whole frames and one spare byte. The size is
             // passed explicitly so that no pad byte follows.
             auto d = datos4;
             d.push_back(0x7F);
             return Riff().trozo("fmt ", fmt(1, 1, 8000, 16)).trozo("data", d, 9).b;
         }(),
         nullptr, cuatro},
        {"extensible flotante",
         Riff().trozo("fmt ", fmt(0, 1, 8000, 32, 3)).trozo("data", [] {
             // The -2.0 lies outside full scale on purpose: float samples must come through
             // without clipping.
             std::vector<uint8_t> b(8);
             const float v[2] = {0.75f, -2.0f};
             std::memcpy(b.data(), v, 8);
             return b;
         }()).b,
         nullptr, {0.75f, -2.0f}},
        {"extensible pcm 24",
         Riff().trozo("fmt ", fmt(0, 1, 8000, 24, 1)).trozo("data", {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}).b,
         nullptr, {0.5f, -0.5f}},
        {"un fmt posterior sustituye al anterior",
         Riff().trozo("fmt ", fmt(1, 2, 8000, 16)).trozo("fmt ", fmt(1, 1, 11025, 16)).trozo("data", datos4).b,
         nullptr, cuatro},
        {"8 bits no se admite", Riff().trozo("fmt ", fmt(1, 1, 8000, 8)).trozo("data", ocho_bits).b,
         "formato de WAV no soportado", {}},
        {"flotante de 64 bits no se admite",
         Riff().trozo("fmt ", fmt(3, 1, 8000, 64)).trozo("data", std::vector<uint8_t>(16)).b,
         "formato de WAV no soportado", {}},
        {"etiqueta desconocida", Riff().trozo("fmt ", fmt(2, 1, 8000, 16)).trozo("data", datos4).b,
         "formato de WAV no soportado", {}},
        {"sin trozo data", Riff().trozo("fmt ", fmt(1, 1, 8000, 16)).b, "WAV sin datos", {}},
        {"cero canales", Riff().trozo("fmt ", fmt(1, 0, 8000, 16)).trozo("data", datos4).b,
         "WAV sin datos", {}},
        {"solo RIFF WAVE", Riff().b, "WAV sin datos", {}},
        {"fmt cortado por el final del archivo",
         [] {
             // The complete file is 36 bytes. Removing 6 leaves 10 bytes of a body that still
             // declares 16.
             auto b = Riff().trozo("fmt ", fmt(1, 1, 8000, 16)).b;
             b.erase(b.end() - 6, b.end());
             return b;
         }(),
         "WAV sin datos", {}},
        {"no es RIFF", {'h', 'o', 'l', 'a', ' ', 'm', 'u', 'n', 'd', 'o', '!', '!', '!'}, "no es un WAV", {}},
        {"RIFF sin WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "no es un WAV", {}},
        {"menos de 12 bytes", {'R', 'I', 'F', 'F'}, "no es un WAV", {}},
    };
    const std::string dir = carpetaTemporal("wav_hechos");
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Files are numbered because one of the case names contains a slash, which would be taken
        // as a directory.
        const std::string ruta = dir + "/f" + std::to_string(n++) + ".wav";
        guardarBytes(ruta, c.bytes);
        vn::SenalWav s;
        std::string error;
        const bool ok = vn::leer_wav(ruta, s, &error);
        if (c.error == nullptr) {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(s.muestras, c.esperado);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
        }
    }
    vn::SenalWav s;
    std::string error;
    EXPECT_FALSE(vn::leer_wav(dir + "/no_existe.wav", s, &error));
    EXPECT_EQ(error, "no se puede abrir el archivo");
    // An intact audio file in another container, so the refusal comes from its header and not from
    // damage.
    const std::string aiff = fixture("no_wav.aiff", "sox -R -n -r 8000 {} synth 0.1 sine 440");
    EXPECT_FALSE(vn::leer_wav(aiff, s, &error));
    EXPECT_EQ(error, "no es un WAV");
}

// A take cut short by a crash keeps its provisional header (RIFF size 36,
// data size 0) with the samples after it: they must be read, not dropped.
TEST(Wav, TomaCortadaConTamanoCeroSeLeeHastaElFinal) {
    std::vector<uint8_t> b(44);
    vn::cabecera_wav(b.data(), 1, 1, 48000, 16, 0);
    const auto d = pcm16({16384, -16384, 8192});
    b.insert(b.end(), d.begin(), d.end());
    const std::string ruta = carpetaTemporal("wav_cortada") + "/toma.wav";
    guardarBytes(ruta, b);
    vn::SenalWav s;
    ASSERT_TRUE(vn::leer_wav(ruta, s));
    EXPECT_EQ(s.tasa, 48000);
    EXPECT_EQ(s.muestras, (std::vector<float>{0.5f, -0.5f, 0.25f}));
    // A finished file with an empty data chunk followed by another chunk
    // that its RIFF size announces stays empty.
    auto f = Riff()
                 .trozo("fmt ", fmt(1, 1, 8000, 16))
                 .trozo("data", {})
                 .trozo("LIST", std::vector<uint8_t>(8, 'x'));
    // The file is 60 bytes, so its RIFF size of 52 covers the LIST chunk. In the take above, 36 +
    // 8 ends at byte 44 although the file holds 50. Reading to the end on a zero data size alone
    // would turn LIST into samples.
    guardarBytes(ruta, f.ajustarTamano().b);
    ASSERT_TRUE(vn::leer_wav(ruta, s));
    // The signal still held the three samples of the previous read, so this also shows that a read
    // replaces the old contents.
    EXPECT_TRUE(s.muestras.empty());
}

TEST(Wav, ConversionA16Bits) {
    struct Caso {
        float x;
        int16_t v;
    };
    // One 16-bit step. The scale is 32767 on both sides, so -1.0 gives -32767 and only values
    // beyond it reach -32768. Halves round away from zero and NaN becomes 0. The last case is the
    // float just below 0.5, where adding 0.5 in float arithmetic would round up to 1.
    const float k = 1.0f / 32767.0f;
    const Caso casos[] = {
        {1.0f, 32767},       {-1.0f, -32767},     {-1.5f, -32768}, {1.5f, 32767},
        {0.0f, 0},           {0.4999f * k, 0},    {0.5f * k, 1},   {-0.5f * k, -1},
        {-0.4999f * k, 0},   {1.4999f * k, 1},    {NAN, 0},        {INFINITY, 32767},
        {-INFINITY, -32768}, {0.49999997f * k, 0}};
    for (const Caso& c : casos) EXPECT_EQ(vn::a_pcm16(c.x), c.v) << c.x;
}

TEST(Wav, EscritoresComoLosLeeSox) {
    const std::string dir = carpetaTemporal("wav_escritos");
    // 100000 stereo frames: 200000 samples in pieces of 65536, 400000 bytes.
    std::vector<float> datos(200000);
    // Even indexes are the left channel, peaking at 0.5, and odd ones the right, peaking at 1.2.
    // Swapped channels would show, and the right one also exercises clipping.
    for (size_t i = 0; i < datos.size(); ++i)
        datos[i] = std::sin(i * 0.001f) * (i % 2 ? 1.2f : 0.5f);
    datos[0] = 1.0f;
    datos[1] = -1.0f;
    datos[2] = -1.5f;
    const std::string p16 = dir + "/p16.wav";
    ASSERT_TRUE(vn::escribir_wav_pcm16(p16, datos.data(), 100000, 2, 44100));
    const auto b = leerBytes(p16);
    ASSERT_EQ(b.size(), 44u + 400000u);
    // The data size is the last field of the 44-byte header, at offset 40.
    uint32_t tam_datos;
    std::memcpy(&tam_datos, b.data() + 40, 4);
    EXPECT_EQ(tam_datos, 400000u);
    EXPECT_EQ(soxInfo("-c", p16), 2);
    EXPECT_EQ(soxInfo("-r", p16), 44100);
    EXPECT_EQ(soxInfo("-b", p16), 16);
    EXPECT_EQ(soxInfo("-s", p16), 100000);
    std::vector<int16_t> muestras(200000);
    std::memcpy(muestras.data(), b.data() + 44, 400000);
    EXPECT_EQ(muestras[0], 32767);
    EXPECT_EQ(muestras[1], -32767);
    EXPECT_EQ(muestras[2], -32768);
    // The pieces are three of 65536 samples and one of 3392, so comparing the full length catches
    // a sample lost or repeated where they join.
    for (size_t i = 0; i < datos.size(); ++i) ASSERT_EQ(muestras[i], vn::a_pcm16(datos[i])) << i;

    const std::string pf = dir + "/pf.wav";
    ASSERT_TRUE(vn::escribir_wav_flotante(pf, datos.data(), 100000, 2, 48000));
    EXPECT_EQ(soxInfo("-r", pf), 48000);
    EXPECT_EQ(soxInfo("-s", pf), 100000);
    const auto pb = leerBytes(pf);
    ASSERT_EQ(pb.size(), 44u + 800000u);
    // Float output must be bit for bit the input, values beyond full scale included.
    EXPECT_EQ(std::memcmp(pb.data() + 44, datos.data(), 800000), 0);
    // sox decodes through 32-bit integers, so it clips -1.5 and rounds.
    const auto sox = decodificadoPorSox(pf);
    ASSERT_EQ(sox.size(), datos.size());
    // The first three samples were set at or beyond full scale, where sox clips. The test inside
    // skips the later ones that exceed it.
    for (size_t i = 3; i < datos.size(); ++i) {
        if (std::fabs(datos[i]) < 1.0f) {
            ASSERT_NEAR(sox[i], datos[i], 1e-6f) << i;
        }
    }
    vn::SenalWav s;
    ASSERT_TRUE(vn::leer_wav(pf, s));
    ASSERT_EQ(s.muestras.size(), 100000u);
    // Mono sample 5 is the mean of frame 5, which is interleaved samples 10 and 11.
    EXPECT_FLOAT_EQ(s.muestras[5], (datos[10] + datos[11]) * 0.5f);

    EXPECT_FALSE(vn::escribir_wav_pcm16(dir + "/no/existe.wav", datos.data(), 10, 1, 8000));
    EXPECT_FALSE(vn::escribir_wav_flotante(dir + "/no/existe.wav", datos.data(), 10, 1, 8000));
    // The directory exists here, so it is the zero channel count that must be refused.
    EXPECT_FALSE(vn::escribir_wav_pcm16(dir + "/cero.wav", datos.data(), 10, 0, 8000));
    // A path with characters outside ASCII.
    const std::string unicode = dir + "/canción ñandú 歌.wav";
    ASSERT_TRUE(vn::escribir_wav_pcm16(unicode, datos.data(), 10, 1, 8000));
    EXPECT_TRUE(vn::leer_wav(unicode, s));
    EXPECT_EQ(s.muestras.size(), 10u);
}
