// Acoustic echo canceller: a partitioned-block frequency-domain adaptive
// filter (16 partitions of 256 samples, 512-point transforms) with a
// normalised step, a double-talk guard and an attenuation estimate.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/fft.h"

namespace vn {

class CanceladorEco {
  public:
    static constexpr int32_t kBloque = 256;  // samples per call
    static constexpr int32_t kPuntos = 512;  // transform size
    static constexpr int32_t kParticiones = 16;
    // A reference sample below this magnitude (2^-20, about -120 dBFS)
    // counts as silence; once every sample has stayed below it for the
    // whole filter span, blocks pass straight through (see the .cpp).
    static constexpr float kReferenciaNula = 1.0f / (1 << 20);

    // Configuring (any thread): allocates every buffer, then reiniciar().
    explicit CanceladorEco(int32_t particiones = kParticiones);

    // Worker thread; allocates nothing. Forgets all adaptation.
    void reiniciar();

    // Worker thread; allocates nothing. `micro` and `referencia` hold
    // kBloque aligned samples (the reference already delayed by the round
    // trip); `salida` receives kBloque samples of microphone minus the
    // estimated echo. `salida` may alias `micro`.
    void procesar_bloque(const float* micro, const float* referencia, float* salida);

    // Echo attenuation estimate in dB (0 until the warm-up has passed).
    float atenuacion() const { return atenuacion_; }
    // Blocks adapted so far (blocks with an audible reference).
    int64_t bloques() const { return bloques_; }
    // Whether the last adapted block was judged double talk.
    bool doble_habla() const { return doble_habla_; }
    int32_t particiones() const { return particiones_; }

  private:
    int32_t particiones_;
    TransformadaRapida fft_;
    std::vector<Complejo> historia_;  // P reference spectra, a ring
    std::vector<Complejo> pesos_;     // P filter spectra; 0 pairs with the newest
    std::vector<float> ref_anterior_;
    std::vector<float> potencia_;
    std::vector<Complejo> gradiente_;
    std::vector<Complejo> estimacion_;
    std::vector<Complejo> error_;
    int32_t posicion_ = 0;
    int32_t restriccion_ = 0;
    int64_t bloques_ = 0;
    int32_t bloques_mudos_ = 0;  // blocks in a row whose reference stays below kReferenciaNula
    double razon_ = 1.0;
    double energia_micro_ = 0.0;
    double energia_error_ = 0.0;
    float atenuacion_ = 0.0f;
    bool doble_habla_ = false;
};

}  // namespace vn
