// A test loopback: what the engine plays comes back to its microphone after
// a delay, with a direct path, sparse room reflections and white noise, as
// a loudspeaker and a microphone in one room would return it. The null
// device uses it when the environment asks for it (dispositivo_nulo.h), so
// that calibration and echo cancellation can be tested through the exported
// functions without a sound card.
//
// Device thread only (the null device's thread); allocates only in the
// constructor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vn {

struct OpcionesLazo {
    double retardo_s = 0.1;  // round trip of the direct path; at least one period
    double ganancia = 0.5;   // gain of the direct path
    double eco = 0.0;        // gain of the strongest room reflection (0: none)
    double sala_s = 0.0;     // time over which the reflections decay by 60 dB
    double ruido = 0.0;      // RMS of the added white noise, full scale 1.0
    uint32_t semilla = 1;    // of the reflections and the noise

    // Reads "clave=valor" pairs separated by commas or semicolons:
    // retardo_ms, ganancia, eco, sala_ms, ruido, semilla. Unknown keys and
    // unreadable values are ignored (the default stays).
    static OpcionesLazo leer(const std::string& texto);
};

class LazoPrueba {
  public:
    // `periodo` is the largest block; the delay is raised to it when it is
    // shorter, since a block's microphone is made before its output exists.
    LazoPrueba(const OpcionesLazo& opciones, int32_t tasa, int32_t periodo);

    // Writes the microphone of the next `n` frames (n ≤ periodo).
    void microfono(float* micro, int32_t n);
    // Records the `n` interleaved stereo frames just played for those frames.
    void reproducido(const float* salida, int32_t n);

    int64_t retardo() const { return retardo_; }  // frames

  private:
    struct Reflejo {
        int64_t retardo;  // frames after the direct path
        float ganancia;
    };
    float historia(int64_t trama) const;  // played mono frame, 0 before the start
    float ruido();

    int64_t retardo_ = 0;
    float ganancia_ = 0.0f;
    float nivel_ruido_ = 0.0f;
    std::vector<Reflejo> reflejos_;
    std::vector<float> historia_;  // ring of played mono frames
    int64_t reloj_ = 0;            // frame of the next block
    uint32_t estado_ = 1;          // noise generator
};

}  // namespace vn
