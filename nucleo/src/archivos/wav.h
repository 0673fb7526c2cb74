// RIFF/WAVE files, read and written by the core itself: one reader that
// turns any accepted WAV into a mono float signal, and two whole-buffer
// writers (32-bit float, 16-bit PCM). Every writer writes the plain 44-byte
// header and no other chunk. Readers and writers run on their caller's
// thread and keep no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vn {

// What the reader returns: the rate from the "fmt " chunk, unvalidated
// (callers that need a sane rate check it), and one mono sample per frame,
// the mean of the frame's channels.
struct SenalWav {
    int32_t tasa = 0;
    std::vector<float> muestras;
};

// Opens a file by UTF-8 path; `modo` is "rb" or "wb". On Windows the path
// is converted to UTF-16 so any Unicode name works. Null when it fails.
std::FILE* abrir_utf8(const std::string& ruta, const char* modo);

// Reads a mono, stereo or multichannel WAV: PCM 16, 24 or 32 bits and
// 32-bit float, plain or extensible. On failure returns false and, when
// `error` is given, stores one of: "no se puede abrir el archivo", "no es un
// WAV", "WAV sin datos", "formato de WAV no soportado". A "data" chunk that
// says it is longer than the file gives the samples present; one that says 0
// bytes where the RIFF size also ends the file there (a recording cut short
// before its header was finished) reads to the end of the file.
bool leer_wav(const std::string& ruta, SenalWav& senal, std::string* error = nullptr);

// The same reader over bytes already in memory.
bool leer_wav_bytes(const uint8_t* bytes, size_t n, SenalWav& senal, std::string* error = nullptr);

// `datos` holds frames * canales interleaved samples (full scale 1.0).
// True only when every byte was written; a failed write leaves a partial
// file.
bool escribir_wav_flotante(const std::string& ruta, const float* datos, size_t frames,
                           int32_t canales, int32_t tasa);
bool escribir_wav_pcm16(const std::string& ruta, const float* datos, size_t frames, int32_t canales,
                        int32_t tasa);

// The one rule that turns a float sample into a 16-bit value throughout the
// core: x * 32767, clamped to -32768..32767, rounded half away from zero
// (so -1.0 gives -32767 and only values below it reach -32768). NaN gives 0.
// Real-time safe.
inline int16_t a_pcm16(float x) {
    const float v = x * 32767.0f;
    if (!(v == v)) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    // In double: adding 0.5f in float would round 0.49999997 up to 1.
    const double r = v >= 0.0f ? static_cast<double>(v) + 0.5 : static_cast<double>(v) - 0.5;
    return static_cast<int16_t>(r);
}

// The 44-byte header every writer writes: format 1 (PCM) or 3 (float).
void cabecera_wav(uint8_t destino[44], uint16_t formato, uint16_t canales, uint32_t tasa,
                  uint16_t bits, uint32_t bytes_datos);

}  // namespace vn
