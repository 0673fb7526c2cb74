/*
 * Cuts a passage out of a WAV held wholly in memory. The chunks are walked until the format and
 * the samples are found, the two times become frame numbers, and a new header and the faded
 * samples are built in one buffer. That buffer is written only at the very end, so a format error
 * leaves the destination untouched.
 */
#include "practica/recortar_wav.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "comun/errores.h"
#include "comun/escritura_atomica.h"
#include "l10n/idioma.h"

namespace {

// The bytes go through `uint8_t` because plain `char` may be signed, and a byte such as 0x80 would
// otherwise spread its sign over the upper bits.
uint16_t le16(const char* p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}

uint32_t le32(const char* p) {
    return static_cast<uint32_t>(static_cast<uint8_t>(p[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24);
}

void poner16(char* p, uint32_t v) {
    p[0] = static_cast<char>(v & 0xff);
    p[1] = static_cast<char>((v >> 8) & 0xff);
}

void poner32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// `segundos` x `tasa` rounded and clamped to lo..hi; not-a-number gives lo.
int64_t cuadro(double segundos, uint32_t tasa, int64_t lo, int64_t hi) {
    const double v = std::round(segundos * static_cast<double>(tasa));
    // The negated comparison is also true for not-a-number. Both bounds are tested before the
    // cast, since converting an out-of-range double to an integer is undefined. At 44100 Hz, 1.5 s
    // gives frame 66150.
    if (!(v >= static_cast<double>(lo))) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(v);
}

}  // namespace

void recortarWav(const QString& origen, const QString& destino, double desde, double hasta) {
    const l10n::AppLocalizations& t = l10n::tr();
    const QByteArray datos = leerArchivo(origen);
    const char* b = datos.constData();
    const int64_t tam = datos.size();
    if (tam < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        throw ErrorFormato(t.noEsWav());

    // Every offset is 64-bit and tested against the file's size before it
    // is read: chunk sizes come from the file and may claim anything.
    bool hayFmt = false;
    uint32_t canales = 0;
    uint32_t tasa = 0;
    int64_t inicioDatos = -1;
    int64_t largoDatos = 0;
    int64_t p = 12;
    // Written as a subtraction because `p` can lie beyond the end after a chunk that claims too
    // much; the difference is then negative and the walk stops.
    while (tam - p >= 8) {
        const char* id = b + p;
        const int64_t largo = le32(b + p + 4);
        const int64_t cuerpo = p + 8;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (largo < 16 || tam - cuerpo < 16) throw ErrorFormato(t.noEsWav());
            if (le16(b + cuerpo) != 1 || le16(b + cuerpo + 14) != 16)
                throw ErrorFormato(t.soloWavPcm16Bits());
            canales = le16(b + cuerpo + 2);
            tasa = le32(b + cuerpo + 4);
            if (canales == 0 || tasa == 0) throw ErrorFormato(t.noEsWav());
            hayFmt = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            // The format must come before the samples, as the walk ends at the first data chunk.
            if (!hayFmt) throw ErrorFormato(t.wavIncompleto());
            inicioDatos = cuerpo;
            // A data chunk that claims more than the file holds is cut to the bytes present, so a
            // truncated recording still yields its beginning.
            largoDatos = std::min(largo, tam - cuerpo);
            break;
        }
        // Chunks are padded to an even length and the padding is not part of the stated size: a
        // 5-byte body advances 6.
        p = cuerpo + largo + (largo & 1);
    }
    if (!hayFmt || inicioDatos < 0) throw ErrorFormato(t.wavIncompleto());

    const int64_t bytesCuadro = static_cast<int64_t>(canales) * 2;
    const int64_t cuadros = largoDatos / bytesCuadro;
    const int64_t primero = cuadro(desde, tasa, 0, cuadros);
    // The lower limit is `primero`, so `n` is never negative; an end before the start gives a WAV
    // without samples.
    const int64_t ultimo = cuadro(hasta, tasa, primero, cuadros);
    const int64_t n = ultimo - primero;
    const int64_t fundido = static_cast<int64_t>(std::llround(tasa * 0.3));

    // The header's sizes are 32-bit: a passage longer than that cannot be
    // written as one WAV.
    const int64_t bytes = n * bytesCuadro;
    if (bytes > 0xFFFFFFFFLL - 36) throw ErrorFormato(t.wavIncompleto());

    QByteArray salida(static_cast<qsizetype>(44 + bytes), Qt::Uninitialized);
    char* h = salida.data();
    std::memcpy(h, "RIFF", 4);
    poner32(h + 4, static_cast<uint32_t>(bytes + 36));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    poner32(h + 16, 16);
    poner16(h + 20, 1);
    poner16(h + 22, canales);
    poner32(h + 24, tasa);
    poner32(h + 28, static_cast<uint32_t>(static_cast<uint64_t>(tasa) * canales * 2));
    poner16(h + 32, canales * 2);
    poner16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    poner32(h + 40, static_cast<uint32_t>(bytes));

    const char* src = b + inicioDatos + primero * bytesCuadro;
    char* dst = h + 44;
    for (int64_t i = 0; i < n; ++i) {
        double g = 1.0;
        // The gain follows the distance to the nearer edge, so the first and last frames are
        // silent. At 44100 Hz the fade is 13230 frames and frame 6615 has gain 0.5. A passage
        // shorter than two fades never reaches full gain. The test avoids dividing by zero at very
        // low rates.
        if (fundido > 0)
            g = std::min(
                1.0, static_cast<double>(std::min(i, n - 1 - i)) / static_cast<double>(fundido));
        for (uint32_t c = 0; c < canales; ++c) {
            const auto m = static_cast<int16_t>(le16(src));
            const long v = std::lround(m * g);
            poner16(dst,
                    static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768L, 32767L))));
            src += 2;
            dst += 2;
        }
    }
    escribirAtomicamente(destino, salida);
}
