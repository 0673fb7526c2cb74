// One audio file decoded to interleaved stereo 32-bit float at a chosen rate.
//
// Ogg Opus is recognised by its content and read with libopusfile; every
// other format (WAV, FLAC, MP3, ...) goes through libsndfile. Mono sources are
// duplicated to both channels; sources with more than two channels are
// mixed down. When the file's rate differs from the requested one, libsoxr
// converts it as a stream.
//
// One object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vn {

class FuenteAudio;

class Decodificador {
  public:
    // Opens `ruta` (UTF-8) for output at `tasa` Hz (> 0). Returns null when
    // the file cannot be opened or is not audio this decoder knows.
    static std::unique_ptr<Decodificador> abrir(const std::string& ruta, int32_t tasa);

    ~Decodificador();
    Decodificador(const Decodificador&) = delete;
    Decodificador& operator=(const Decodificador&) = delete;

    int32_t tasa() const { return tasa_; }
    // The file's own sample rate.
    int32_t tasa_origen() const;
    // Length in frames at tasa(); -1 when the file does not tell.
    int64_t tramas() const { return tramas_; }

    // Moves so that the next frame read is output frame `trama` (≥ 0; past the
    // end is allowed and then yields nothing). False when the file cannot
    // seek; the position is then undefined.
    bool buscar(int64_t trama);

    // Writes up to `tramas` stereo frames (2 floats each) into `destino` and
    // returns how many it produced; fewer only at the end of the file or on a
    // read error.
    int64_t leer(float* destino, int64_t tramas);

  private:
    class Conversor;
    Decodificador(std::unique_ptr<FuenteAudio> fuente, int32_t tasa);

    std::unique_ptr<FuenteAudio> fuente_;
    std::unique_ptr<Conversor> conversor_;  // null when no rate conversion is needed
    int32_t tasa_;
    int64_t tramas_ = -1;
};

}  // namespace vn
