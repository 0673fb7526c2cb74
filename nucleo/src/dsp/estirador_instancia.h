// One real-time time-stretch and pitch-shift instance (Rubber Band 3 in
// real-time mode, no threads of its own), behind the few operations the key
// and tempo stage needs. Everything it needs is allocated at construction
// (the largest process size is set there), so reset, process and retrieve do
// not allocate.
//
// Not thread-safe: used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace vn {

class InstanciaEstirador {
  public:
    struct Config {
        int32_t tasa = 48000;
        int canales = 2;
        bool formantes = false;  // preserve the spectral envelope (voice)
        bool ventana_corta = false;
        // The library's faster engine (R2) in place of the finer one (R3).
        bool motor_rapido = false;
        // Pitch shifted for speed (the library resamples on the cheaper side
        // of the stretch) rather than for consistency across ratio changes.
        bool tono_rapido = false;
        int32_t bloque_max = 1024;  // largest input or output chunk per call
    };

    explicit InstanciaEstirador(const Config& config);
    ~InstanciaEstirador();
    InstanciaEstirador(const InstanciaEstirador&) = delete;
    InstanciaEstirador& operator=(const InstanciaEstirador&) = delete;

    // Forgets the stream.
    void reiniciar();
    // Output frames per input frame and pitch factor; changeable at any time.
    void fijar(double relacion_tiempo, double escala_tono);

    // Zero frames to feed before the first real input so that the first
    // output frames line up with it, once `retardo_inicial` frames of output
    // have been dropped.
    int32_t relleno_inicial() const;
    int32_t retardo_inicial() const;

    // Input frames the instance wants before it can produce more output.
    int32_t requeridas() const;
    // Output frames ready to be taken.
    int32_t disponibles() const;

    // Feeds `tramas` (≤ bloque_max) frames, one pointer per channel.
    void procesar(const float* const* canales, int32_t tramas);
    // Takes up to `tramas` ready frames; returns how many.
    int32_t extraer(float* const* canales, int32_t tramas);

    int canales() const { return canales_; }

  private:
    void calentar(int32_t bloque_max);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int canales_;
};

}  // namespace vn
