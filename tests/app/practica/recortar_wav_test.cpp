/*
 * Checks that recortarWav copies a time range of a 16-bit PCM WAV into a new file with a linear
 * fade at each end, and that it refuses other input with the right message. Good sources are
 * synthesised by sox through `continua`; broken or odd ones are put together byte by byte with
 * `fmt` and `riff`. The clip is read back whole and decoded at fixed offsets, which relies on a
 * 44-byte output header. Calls within a test share one `destino`, so a clip must be read before
 * the next call replaces it.
 */
#include "practica/recortar_wav.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <cstring>

#include "comun/errores.h"
#include "l10n/idioma.h"
#include "soporte/fixtures.h"

using velisto::prueba::carpetaTemporal;
using velisto::prueba::fixture;
using velisto::prueba::salidaDe;

namespace {

QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    // ASSERT needs a void function, so this one uses EXPECT and goes on; if the file does not
    // open, the caller gets an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << ruta.toStdString();
    return f.readAll();
}

void escribir(const QString& ruta, const QByteArray& b) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// memcpy allows unaligned offsets but keeps the machine's byte order, so this and the helpers
// below match the WAV format on little-endian hosts.
uint32_t u32(const QByteArray& b, int i) {
    uint32_t v;
    std::memcpy(&v, b.constData() + i, 4);
    return v;
}

uint16_t u16(const QByteArray& b, int i) {
    uint16_t v;
    std::memcpy(&v, b.constData() + i, 2);
    return v;
}

// `i` counts samples, not frames, and nothing checks the bounds, so callers check the clip's size
// first.
int16_t muestra(const QByteArray& wav, int64_t i) {
    int16_t v;
    std::memcpy(&v, wav.constData() + 44 + 2 * i, 2);
    return v;
}

QByteArray le32(uint32_t v) {
    QByteArray b(4, 0);
    std::memcpy(b.data(), &v, 4);
    return b;
}

QByteArray le16(uint16_t v) {
    QByteArray b(2, 0);
    std::memcpy(b.data(), &v, 2);
    return b;
}

QByteArray fmt(uint16_t codigo, uint16_t canales, uint32_t tasa, uint16_t bits,
               uint32_t largo = 16) {
    QByteArray c = "fmt " + le32(largo) + le16(codigo) + le16(canales) + le32(tasa) +
                   le32(tasa * canales * bits / 8) + le16(canales * bits / 8) + le16(bits);
    // `largo` is the declared size and also cuts the body: 14 leaves 8 + 14 = 22 bytes, without
    // the bits field.
    return c.left(8 + static_cast<int>(std::min<uint32_t>(largo, 16)));
}

QByteArray riff(const QByteArray& trozos) {
    return "RIFF" + le32(4 + trozos.size()) + "WAVE" + trozos;
}

// Full-scale DC: every sample 16384, so the gain of each frame is readable.
// `entrada` sets the rate and channels of the synthesis itself (no
// resampling ringing), `salida` the sample format; no dither.
QString continua(const std::string& nombre, const std::string& entrada, const std::string& salida) {
    const std::string r =
        fixture("recortar2/" + nombre, "sox -R -D " + entrada + " -n " + salida +
                                           " {} synth 2 sine 0 vol 0.5 dcshift 0.5");
    EXPECT_FALSE(r.empty());
    return QString::fromStdString(r);
}

class RecortarWav : public ::testing::Test {
  protected:
    QString dir = QString::fromStdString(carpetaTemporal("recortar_wav"));
    QString destino = dir + "/clip.wav";

    // The closing text matches no expected message, so a file accepted by mistake shows up as a
    // plain mismatch. Exceptions of other types pass through and fail the test.
    std::string error(const QString& origen) {
        try {
            recortarWav(origen, destino, 0, 1);
        } catch (const ErrorFormato& e) {
            return e.mensaje().toStdString();
        }
        return "(no error)";
    }
};

}  // namespace

TEST_F(RecortarWav, FundidosDe6615CuadrosA22050HzYCabeceraCanonica) {
    const QString origen = continua("dc22050.wav", "-r 22050 -c 1", "-b 16 -e signed-integer");
    recortarWav(origen, destino, 0.5, 1.5);
    const QByteArray w = leer(destino);
    // One second is 22050 frames of 2 bytes. Stopping here on a wrong size keeps the reads below
    // inside the array.
    ASSERT_EQ(w.size(), 44 + 22050 * 2);
    EXPECT_EQ(w.left(4), "RIFF");
    EXPECT_EQ(u32(w, 4), 22050u * 2 + 36);
    EXPECT_EQ(w.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(w, 16), 16u);
    EXPECT_EQ(u16(w, 20), 1);
    EXPECT_EQ(u16(w, 22), 1);
    EXPECT_EQ(u32(w, 24), 22050u);
    EXPECT_EQ(u32(w, 28), 44100u);
    EXPECT_EQ(u16(w, 32), 2);
    EXPECT_EQ(u16(w, 34), 16);
    EXPECT_EQ(w.mid(36, 4), "data");
    EXPECT_EQ(u32(w, 40), 22050u * 2);

    // Frame 11025 lies between the fades, which end at 6615 and begin again after 22049 - 6615 =
    // 15434, so it gives the level actually reached. The next check rules out a silent clip, where
    // the equalities would prove nothing.
    const int16_t lleno = muestra(w, 11025);
    ASSERT_GT(lleno, 16000);
    EXPECT_EQ(muestra(w, 0), 0);
    EXPECT_EQ(muestra(w, 22049), 0);
    // Linear fade: frame 6615 reaches full level, frame 3307 about half.
    EXPECT_EQ(muestra(w, 6615), lleno);
    EXPECT_LT(muestra(w, 6614), lleno);
    EXPECT_NEAR(muestra(w, 3307), lleno * 3307.0 / 6615, 1.0);
    EXPECT_EQ(muestra(w, 22049 - 6615), lleno);
    EXPECT_LT(muestra(w, 22049 - 6614), lleno);

    // sox reads the clip as a 1 s mono 16-bit file.
    const std::string info = salidaDe("soxi '" + destino.toStdString() + "' 2>&1");
    EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 22050"), std::string::npos) << info;
    EXPECT_NE(info.find("22050 samples"), std::string::npos) << info;
}

TEST_F(RecortarWav, ClipCortoSubeYBajaSinLlegarAlNivelPleno) {
    const QString origen = continua("dc22050.wav", "-r 22050 -c 1", "-b 16 -e signed-integer");
    recortarWav(origen, destino, 0, 0.4);  // 8820 frames < 2 x 6615
    const QByteArray w = leer(destino);
    const int64_t n = (w.size() - 44) / 2;
    ASSERT_EQ(n, 8820);
    const int16_t pleno = 16384;
    int16_t pico = 0;
    // The fades keep their 6615 frames and the smaller gain applies: the peak is near 16384 x 4409
    // / 6615 = 10920. Multiplying both gains would give about 0.44 of full level and fail the
    // lower limit.
    for (int64_t i = 0; i < n; ++i) pico = std::max(pico, muestra(w, i));
    EXPECT_LT(pico, pleno * 0.7);
    EXPECT_GT(pico, pleno * 0.6);  // 4409.5 / 6615 of full level at the middle
}

TEST_F(RecortarWav, EstereoYLimites) {
    const QString origen = continua("dc48k2.wav", "-r 48000 -c 2", "-b 16 -e signed-integer");
    // Beyond the file's end: cut to its 2 s; a reversed range gives no frame.
    recortarWav(origen, destino, 1.5, 99);
    QByteArray w = leer(destino);
    EXPECT_EQ(u16(w, 22), 2);
    // From 1.5 s to the end at 2 s there are 24000 frames of 4 bytes.
    EXPECT_EQ(u32(w, 40), 24000u * 4);
    // The empty clip must fully replace the longer one, leaving just a header.
    recortarWav(origen, destino, 1.5, 1.0);
    w = leer(destino);
    EXPECT_EQ(w.size(), 44);
    EXPECT_EQ(u32(w, 40), 0u);
}

TEST_F(RecortarWav, FormatosRechazados) {
    const l10n::AppLocalizations& t = l10n::tr();
    const QString wav24 = continua("dc24.wav", "-r 8000 -c 1", "-b 24 -e signed-integer");
    const QString flotante = continua("dcf32.wav", "-r 8000 -c 1", "-b 32 -e floating-point");
    EXPECT_EQ(error(wav24), t.soloWavPcm16Bits().toStdString());
    EXPECT_EQ(error(flotante), t.soloWavPcm16Bits().toStdString());

    const QByteArray datos = "data" + le32(4) + QByteArray(4, 1);
    struct Caso {
        const char* nombre;
        QByteArray bytes;
        QString mensaje;
    };
    // "RIFF1234" is shorter than the 12-byte RIFF header. Chunk order matters: data before the
    // format counts as incomplete. In the last case the LIST body starts at byte 20, and 20 +
    // 0xFFFFFFF0 wraps to 4 in 32 bits, which would send the reader backwards; the skip has to end
    // past the file, so no format is found.
    const Caso casos[] = {
        {"corto", "RIFF1234", t.noEsWav()},
        {"no riff", "RIFX" + le32(4) + "WAVE", t.noEsWav()},
        {"datos antes del formato", riff(datos + fmt(1, 1, 8000, 16)), t.wavIncompleto()},
        {"sin datos", riff(fmt(1, 1, 8000, 16)), t.wavIncompleto()},
        {"sin nada", riff({}), t.wavIncompleto()},
        {"0 canales", riff(fmt(1, 0, 8000, 16) + datos), t.noEsWav()},
        {"tasa 0", riff(fmt(1, 1, 0, 16) + datos), t.noEsWav()},
        {"fmt de 14 bytes", riff(fmt(1, 1, 8000, 16, 14) + datos), t.noEsWav()},
        {"tamaño enorme de un trozo",
         riff("LIST" + le32(0xFFFFFFF0u) + fmt(1, 1, 8000, 16) + datos), t.wavIncompleto()},
    };
    for (const Caso& c : casos) {
        const QString ruta = dir + "/caso.wav";
        escribir(ruta, c.bytes);
        EXPECT_EQ(error(ruta), c.mensaje.toStdString()) << c.nombre;
    }
}

TEST_F(RecortarWav, TrozoImparYDatosMasLargosQueElArchivo) {
    // An odd-sized chunk before "fmt " is padded by one byte; the data chunk
    // claims 1000 bytes but the file holds 8 (4 frames).
    QByteArray muestras;
    for (int16_t v : {1000, 2000, 3000, 4000}) muestras += le16(static_cast<uint16_t>(v));
    const QByteArray bytes = riff("junk" + le32(3) + "abc" + QByteArray(1, 0) + fmt(1, 1, 10, 16) +
                                  "data" + le32(1000) + muestras);
    const QString ruta = dir + "/impar.wav";
    escribir(ruta, bytes);
    recortarWav(ruta, destino, 0, 10);
    const QByteArray w = leer(destino);
    ASSERT_EQ(w.size(), 44 + 8);
    // Rate 10: fades of 3 frames; 4 frames give gains 0, 1/3, 1/3, 0.
    EXPECT_EQ(muestra(w, 0), 0);
    // 2000 / 3 = 666.67, so gains are rounded to the nearest sample value and not cut.
    EXPECT_EQ(muestra(w, 1), 667);
    EXPECT_EQ(muestra(w, 2), 1000);
    EXPECT_EQ(muestra(w, 3), 0);
}
