// A file's audio at its own rate, already as interleaved stereo float.
// Implemented by FuenteOpus (libopusfile) and FuenteSndfile (libsndfile);
// abrir_fuente picks one by the file's content, not by its name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vn {

class FuenteAudio {
  public:
    virtual ~FuenteAudio() = default;

    // Sample rate of the file, Hz (> 0).
    virtual int32_t tasa() const = 0;
    // Length in frames at tasa(); -1 when unknown.
    virtual int64_t tramas() const = 0;
    // Next frame read will be `trama` (clamped to the length when known).
    virtual bool buscar(int64_t trama) = 0;
    // Up to `tramas` stereo frames into `destino`; returns how many, 0 at the end.
    virtual int64_t leer(float* destino, int64_t tramas) = 0;
};

// Opens `ruta` (UTF-8): Ogg Opus when the content says so, else libsndfile.
// Null when neither can read it, or when the path is not a regular file.
std::unique_ptr<FuenteAudio> abrir_fuente(const std::string& ruta);

// Folds `canales` interleaved channels of `tramas` frames into stereo in
// place-safe order (`destino` may alias `origen` when canales ≥ 2): mono is
// duplicated, more than two channels are averaged into both sides.
void a_estereo(const float* origen, int canales, int64_t tramas, float* destino);

}  // namespace vn
