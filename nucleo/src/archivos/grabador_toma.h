// Records a take while it is sung, as a mono 16-bit WAV, and writes the
// one-line JSON sidecar that the application reads back beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vn {

class GrabadorToma {
  public:
    GrabadorToma() = default;
    GrabadorToma(const GrabadorToma&) = delete;
    GrabadorToma& operator=(const GrabadorToma&) = delete;
    ~GrabadorToma();

    // Finishes any open recording, then creates `ruta` with a provisional
    // header (data size 0, which the reader recognises as a cut-short take).
    // False when the file cannot be created. Worker thread.
    bool abrir(const std::string& ruta, int32_t tasa);

    // Appends n samples (16-bit rule of a_pcm16). Nothing without an open
    // file. Write failures are reported by cerrar(). A recording stops growing just
    // below 2^31 data bytes (the header's limit, over six hours at 48 kHz):
    // later samples are dropped. Worker thread; allocates only while the
    // scratch buffer grows to the largest n seen.
    void escribir(const float* muestras, size_t n);

    // Writes the final header and closes. Returns 0 without an open file or
    // when every write and the close succeeded, else -1. Worker thread.
    int cerrar();

    bool abierto() const { return archivo_ != nullptr; }
    int32_t bytes() const { return bytes_; }
    int32_t tasa() const { return tasa_; }

  private:
    std::FILE* archivo_ = nullptr;
    int32_t bytes_ = 0;  // sample data written so far
    int32_t tasa_ = 0;
    std::vector<int16_t> muestras16_;
};

// The values of a take's sidecar.
struct DatosToma {
    int32_t tasa = 0;               // engine rate of the recording, Hz
    double inicio_cancion_s = 0.0;  // song time at the first recorded sample
    double tempo = 1.0;             // tempo factor of the take
    double transposicion = 0.0;     // semitones
    int32_t dificultad = 1;         // 0..2
    double latencia_s = 0.0;        // latency setting when the take ended
};

// toma.wav / toma.WAV -> toma.json; any other name gets ".json" appended
// (toma.Wav -> toma.Wav.json).
std::string ruta_sidecar(const std::string& ruta_wav);

// The sidecar's one line, LF included:
// {"tasa": 48000, "inicio_cancion_s": 12.5, "tempo": 1, "transposicion": -2,
//  "dificultad": 1, "latencia_s": 0.125}
// Numbers never follow the process locale, and each double is written in
// its shortest form that reads back to exactly the same double (at most 17
// significant digits, fixed or exponent form, whichever is shorter). A
// non-finite value, which JSON cannot carry, is written as 0 (the tempo as 1).
std::string linea_sidecar(const DatosToma& datos);

// Creates the sidecar beside `ruta_wav` and writes its line. False when it
// cannot be created or written. Worker thread.
bool escribir_sidecar(const std::string& ruta_wav, const DatosToma& datos);

}  // namespace vn
