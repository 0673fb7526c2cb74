/*
 * Turns the bytes of a WAV into one mono float signal, and float buffers into WAV files. Reading
 * loads the whole file, walks its chunks once while noting the format and where the samples lie,
 * and decodes only after the walk, so the order of the chunks does not matter. Both writers check
 * that the size fits the header's fields before they open the file, then write the header with its
 * final sizes, then the samples. GrabadorToma shares the header builder and the opener, and
 * patches its sizes in at the end.
 */
#include "archivos/wav.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "archivos/archivo_regular.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vn {

static_assert(std::endian::native == std::endian::little,
              "the writers store samples in the machine's order, which WAV requires little");

namespace {

// Closes the file on every early return. The result of fclose is lost here, so the writers release
// the pointer and close by hand on their success path.
struct Cerrar {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using Archivo = std::unique_ptr<std::FILE, Cerrar>;

// Built byte by byte, so `p` may have any alignment; the caller has checked that the bytes exist.
// Bytes 10 27 (hex) give 0x2710 = 10000.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void pon16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Low byte first: 44100 = 0xAC44 is stored as 44 AC 00 00.
void pon32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Returns false in every case, so a caller can store the text and leave in one statement.
bool fallar(std::string* error, const char* texto) {
    if (error != nullptr) *error = texto;
    return false;
}

// Data bytes a whole-buffer writer puts in the header; the size fields are
// 32-bit, so a larger buffer cannot be described and is refused.
bool bytes_de_datos(size_t frames, int32_t canales, size_t ancho, uint32_t& bytes) {
    // The header's channel field has 16 bits, and the writers narrow `canales` to it after this
    // check.
    if (canales <= 0 || canales > 65535) return false;
    const unsigned long long b = static_cast<unsigned long long>(frames) * canales * ancho;
    // Dividing back reveals a product that wrapped in 64 bits; zero frames skip the test, which
    // would divide by zero.
    if (frames != 0 && b / frames / canales != ancho) return false;
    // The RIFF size field holds the data size plus 36, so that sum has to fit in 32 bits too.
    if (b > 0xFFFFFFFFull - 36) return false;
    bytes = static_cast<uint32_t>(b);
    return true;
}

}  // namespace

std::FILE* abrir_utf8(const std::string& ruta, const char* modo) {
#ifdef _WIN32
    auto ancho = [](const char* s) {
        std::wstring w;
        // The length -1 makes the count include the terminator, which the last resize removes.
        // Invalid UTF-8 gives an empty string, refused below like an empty path.
        const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, nullptr, 0);
        if (n <= 0) return w;
        w.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, w.data(), n);
        w.resize(static_cast<size_t>(n - 1));
        return w;
    };
    const std::wstring r = ancho(ruta.c_str()), m = ancho(modo);
    if (r.empty()) return nullptr;
    return _wfopen(r.c_str(), m.c_str());
#else
    // fopen stops at the first NUL, so a path with one inside would open another, shorter name.
    if (ruta.empty() || ruta.find('\0') != std::string::npos) return nullptr;
    return std::fopen(ruta.c_str(), modo);
#endif
}

bool leer_wav(const std::string& ruta, SenalWav& senal, std::string* error) {
    if (!es_archivo_regular(ruta)) return fallar(error, "no se puede abrir el archivo");
    Archivo f(abrir_utf8(ruta, "rb"));
    if (!f) return fallar(error, "no se puede abrir el archivo");
    std::vector<uint8_t> bytes;
    constexpr size_t trozo = 65536;
    // Only a read of 0 bytes ends the loop; a short one just trims the buffer. A file of 100000
    // bytes takes reads of 65536, 34464 and 0.
    for (;;) {
        const size_t antes = bytes.size();
        bytes.resize(antes + trozo);
        const size_t n = std::fread(bytes.data() + antes, 1, trozo, f.get());
        bytes.resize(antes + n);
        if (n == 0) break;
    }
    return leer_wav_bytes(bytes.data(), bytes.size(), senal, error);
}

// On failure `muestras` is left empty, but `tasa` may already hold the rate of a "fmt " chunk.
bool leer_wav_bytes(const uint8_t* b, size_t n, SenalWav& senal, std::string* error) {
    senal = SenalWav{};
    // The length is tested first: an empty file arrives with `n` 0 and possibly a null `b`.
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return fallar(error, "no es un WAV");
    if (n < 20) return fallar(error, "WAV sin datos");
    const uint64_t tam = n;
    // The end of the file as its RIFF size claims it; only used to tell a
    // recording cut short (data size 0, nothing announced after it).
    const uint64_t fin_riff = static_cast<uint64_t>(le32(b + 4)) + 8;

    uint16_t formato = 0, canales = 0, bits = 0;
    bool hay_datos = false;
    uint64_t datos = 0, largo_datos = 0;
    uint64_t pos = 12;
    // Positions are 64-bit, so adding a 32-bit chunk length cannot wrap. The condition also keeps
    // `resto` from going below zero.
    while (pos + 8 <= tam) {
        const uint8_t* c = b + pos;
        const uint64_t largo = le32(c + 4);
        const uint64_t cuerpo = pos + 8;
        const uint64_t resto = tam - cuerpo;
        if (std::memcmp(c, "fmt ", 4) == 0 && largo >= 16 && resto >= 16) {
            // A "fmt " body that the file cuts short is skipped like a
            // foreign chunk: nothing is read beyond the end.
            const uint8_t* f = b + cuerpo;
            formato = le16(f);
            canales = le16(f + 2);
            senal.tasa = static_cast<int32_t>(le32(f + 4));
            bits = le16(f + 14);
            // An extensible header keeps the real format code at offset 24 of the body, hence the
            // 26 bytes required.
            if (largo >= 26 && resto >= 26 && formato == 0xFFFE) formato = le16(f + 24);
        } else if (std::memcmp(c, "data", 4) == 0) {
            hay_datos = true;
            datos = cuerpo;
            largo_datos = std::min(largo, resto);
            // With the provisional header of GrabadorToma the RIFF size is 36, so `fin_riff` is
            // 44, exactly where the data body starts. An empty "data" chunk with others announced
            // after it has a larger RIFF size and is not taken for a cut-short take.
            if (largo == 0 && resto > 0 && fin_riff <= cuerpo) {
                // A take whose recording never got its final header: the
                // samples are there, up to the end of the file.
                largo_datos = resto;
                // What follows is samples; walking on would read them as chunk headers.
                break;
            }
        }
        // Chunks are padded to an even length: one of 5 bytes at 12 has its body at 20 and the
        // next chunk at 26.
        pos = cuerpo + largo + (largo & 1);
        if (pos > tam) break;
    }
    // `canales` is also 0 when no usable "fmt " was found; going on would divide by zero below.
    if (!hay_datos || canales == 0) return fallar(error, "WAV sin datos");
    const bool pcm = formato == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool flotante = formato == 3 && bits == 32;
    if (!pcm && !flotante) return fallar(error, "formato de WAV no soportado");

    const uint64_t ancho = bits / 8;
    const uint64_t marco = ancho * canales;
    // Rounds down to whole frames, which keeps `p` within the data: 10 bytes of 16-bit stereo give
    // 2 frames and the last 2 bytes are ignored.
    const uint64_t frames = largo_datos / marco;
    senal.muestras.resize(static_cast<size_t>(frames));
    const float escala = 1.0f / static_cast<float>(canales);
    const uint8_t* p = b + datos;
    for (uint64_t i = 0; i < frames; ++i) {
        float suma = 0.0f;
        for (uint16_t k = 0; k < canales; ++k, p += ancho) {
            float v;
            if (flotante) {
                // Copied because `p` may not be aligned for a float; it relies on the
                // little-endian check above just as the writers do.
                std::memcpy(&v, p, 4);
            } else if (bits == 16) {
                // -32768 gives -1.0 and 32767 about 0.99997, so a 1.0 written by a_pcm16 reads
                // back slightly lower.
                v = static_cast<float>(static_cast<int16_t>(le16(p))) * (1.0f / 32768.0f);
            } else if (bits == 24) {
                // The three bytes go to the top of the word so that the shift down carries the
                // sign: FF FF FF becomes 0xFFFFFF00 = -256, then -1.
                const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                                       static_cast<uint32_t>(p[1]) << 16 |
                                                       static_cast<uint32_t>(p[2]) << 24) >>
                                  8;
                v = static_cast<float>(s) * (1.0f / 8388608.0f);
            } else {
                // A double holds any int32 exactly, so the only rounding is the final cast to
                // float.
                v = static_cast<float>(static_cast<int32_t>(le32(p)) * (1.0 / 2147483648.0));
            }
            suma += v;
        }
        senal.muestras[static_cast<size_t>(i)] = suma * escala;
    }
    return true;
}

void cabecera_wav(uint8_t h[44], uint16_t formato, uint16_t canales, uint32_t tasa, uint16_t bits,
                  uint32_t bytes_datos) {
    std::memcpy(h, "RIFF", 4);
    // Counts everything after the first 8 bytes. `bytes_datos` must leave room for the 36, or the
    // sum wraps.
    pon32(h + 4, bytes_datos + 36);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    pon32(h + 16, 16);
    pon16(h + 20, formato);
    pon16(h + 22, canales);
    pon32(h + 24, tasa);
    // Multiplied in 64 bits because the product counts bits, not bytes, until the division: 48000
    // * 2 * 16 / 8 = 192000.
    pon32(h + 28, static_cast<uint32_t>(static_cast<uint64_t>(tasa) * canales * bits / 8));
    pon16(h + 32, static_cast<uint16_t>(canales * bits / 8));
    pon16(h + 34, bits);
    std::memcpy(h + 36, "data", 4);
    pon32(h + 40, bytes_datos);
}

bool escribir_wav_flotante(const std::string& ruta, const float* datos, size_t frames,
                           int32_t canales, int32_t tasa) {
    uint32_t bytes = 0;
    // Checked before opening, since "wb" would already have emptied an existing file. A null
    // `datos` is accepted with zero frames and gives a header alone.
    if (!bytes_de_datos(frames, canales, 4, bytes) || (datos == nullptr && bytes > 0)) return false;
    Archivo f(abrir_utf8(ruta, "wb"));
    if (!f) return false;
    uint8_t h[44];
    cabecera_wav(h, 3, static_cast<uint16_t>(canales), static_cast<uint32_t>(tasa), 32, bytes);
    if (std::fwrite(h, 1, 44, f.get()) != 44) return false;
    if (bytes > 0 && std::fwrite(datos, 1, bytes, f.get()) != bytes) return false;
    // fclose flushes what is still buffered, so its result decides success; release() keeps the
    // deleter from closing a second time.
    return std::fclose(f.release()) == 0;
}

bool escribir_wav_pcm16(const std::string& ruta, const float* datos, size_t frames, int32_t canales,
                        int32_t tasa) {
    uint32_t bytes = 0;
    if (!bytes_de_datos(frames, canales, 2, bytes) || (datos == nullptr && bytes > 0)) return false;
    Archivo f(abrir_utf8(ruta, "wb"));
    if (!f) return false;
    uint8_t h[44];
    cabecera_wav(h, 1, static_cast<uint16_t>(canales), static_cast<uint32_t>(tasa), 16, bytes);
    if (std::fwrite(h, 1, 44, f.get()) != 44) return false;
    constexpr size_t pieza = 65536;
    std::vector<int16_t> buf(pieza);  // 128 KiB, reused for every piece
    // Counts samples of all channels, not frames. 150000 of them go out in pieces of 65536, 65536
    // and 18928.
    const size_t total = bytes / 2;
    for (size_t hecho = 0; hecho < total;) {
        const size_t n = std::min(pieza, total - hecho);
        for (size_t i = 0; i < n; ++i) buf[i] = a_pcm16(datos[hecho + i]);
        if (std::fwrite(buf.data(), 2, n, f.get()) != n) return false;
        hecho += n;
    }
    return std::fclose(f.release()) == 0;
}

}  // namespace vn
