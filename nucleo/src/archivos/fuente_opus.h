// Ogg Opus through libopusfile: always 48000 Hz, lengths and seeks exact to
// the sample; libopusfile itself folds any channel layout to stereo.
#pragma once

#include <string>

#include "archivos/fuente_audio.h"

struct OggOpusFile;

namespace vn {

class FuenteOpus final : public FuenteAudio {
  public:
    // Null when the file is not Ogg Opus or cannot be opened.
    static std::unique_ptr<FuenteOpus> abrir(const std::string& ruta);
    ~FuenteOpus() override;

    int32_t tasa() const override { return 48000; }
    int64_t tramas() const override { return tramas_; }
    bool buscar(int64_t trama) override;
    int64_t leer(float* destino, int64_t tramas) override;

  private:
    explicit FuenteOpus(OggOpusFile* archivo);
    OggOpusFile* archivo_;
    int64_t tramas_ = -1;
};

// True when the first bytes of the file are the start of an Ogg Opus stream.
bool es_opus(const std::string& ruta);

}  // namespace vn
