// WAV, FLAC, MP3 and the other formats of libsndfile, at the file's own rate.
#pragma once

#include <string>
#include <vector>

#include "archivos/fuente_audio.h"

struct sf_private_tag;

namespace vn {

class FuenteSndfile final : public FuenteAudio {
  public:
    // Null when libsndfile cannot read the file.
    static std::unique_ptr<FuenteSndfile> abrir(const std::string& ruta);
    ~FuenteSndfile() override;

    int32_t tasa() const override { return tasa_; }
    int64_t tramas() const override { return tramas_; }
    bool buscar(int64_t trama) override;
    int64_t leer(float* destino, int64_t tramas) override;

  private:
    FuenteSndfile(sf_private_tag* archivo, int32_t tasa, int canales, int64_t tramas);

    sf_private_tag* archivo_;
    int32_t tasa_;
    int canales_;
    int64_t tramas_;
    std::vector<float> crudo_;  // one chunk of the file's own channels
};

}  // namespace vn
