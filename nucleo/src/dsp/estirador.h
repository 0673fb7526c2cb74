// The key and tempo stage: changes the key (semitones, -12..12) and the tempo
// (input frames per output frame, 0.5..1.5) of the accompaniment as it plays
// and of the stems when a take is exported.
//
// Two time-stretch instances: a stereo one for the mixed accompaniment and a
// mono one with formant preservation for the lead vocal (the voice path, on
// while `formantes` is set). Input is pulled through a source call-back, so
// the input consumed per block follows the tempo.
//
// Position contract (what the engine and the export rely on):
//  - the source frames consumed so far minus latencia() are the source frame
//    that the next output frame belongs to;
//  - after dropping latencia_salida() output frames from the start of a run,
//    output frame j belongs to source frame j × tempo of that run.
// A prime (first stretched block after a reset) plays the library's start
// delay, 20 to 40 ms that belong to no source frame (silence), rather than
// pulling and stretching that much more input within one block; latencia()
// counts it, so the reported position then stands that far before the
// first source frame.
// With the key unchanged, tempo 1 and no prime since the last reset, the
// stage is bypassed: the source writes straight into the output.
//
// The library's settings (MotoresEstirador): both instances on its finer
// engine (R3) with the short window, pitch shifted for consistency. Measured
// side by side in one run of the stage benchmark (BM_OpcionesEtapa, 480-frame
// blocks with the formant voice, keys -12, -6, +3, +6, +12 at tempos 0.5, 1.0
// and 1.5, 20 s each; a shared 15-core machine under a load of about 10), in
// ms, p50 / p99.9 pooled / p99.9 of the worst setting / worst block / worst
// priming block:
//   R3 + R3, short window (chosen)       1.20 / 3.81 / 5.43 /  5.52 / 4.31
//   R3 + R3, short, pitch for speed      1.22 / 3.79 / 5.32 /  6.54 / 5.90
//   R3 + R3, standard window             2.40 / 6.13 / 8.68 /  9.78 / 5.24
//   R3 accompaniment + R2 voice          1.21 / 5.18 / 7.29 / 12.86 / 5.22
//   R2 accompaniment + R3 voice          1.31 / 9.40 / 13.5 / 24.42 / 5.87
//   R2 + R3, pitch for speed             1.19 / 5.54 / 8.32 / 11.80 / 8.50
//   R2 + R2                              1.41 / 2.85 / 4.46 /  4.71 / 3.22
// Only R2 for both meets 3 ms at p99.9, but its formant voice does not keep
// the voice's envelope (at -6 semitones 5.3 dB from the original against
// 10.2 dB without formants, where the formant test asks for under half), so
// the voice stays on R3; of the settings that keep it, the chosen one is as
// fast as any and has the lowest worst block. The short window costs about
// half of the standard one per block and a third of its prime. On a quiet
// machine the chosen setting measures 1.07 / 2.88 / 3.02 / 5.63 / 3.19.
//
// These are not the device callback's costs: the engine makes the song 40 ms
// ahead on a thread of its own (motor/adelanto.h), so they bound that
// thread's work per 10 ms period. The callback itself, with three Opus
// stems, the formant voice, monitoring, the echo canceller and a take over
// the same keys and tempos (BM_RetornoAdelantado, 8 s each, paced in real
// time on a quiet machine): p50 0.008 ms, p99.9 0.033 ms, worst block
// 0.105 ms, no chunk made by the callback itself.
//
// Not thread-safe: one thread at a time (the engine's chunk maker, the
// export's own thread offline).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "comun/ref_funcion.h"

namespace vn {

class InstanciaEstirador;

// Which of the library's engines and windows each instance of the stage
// runs. The defaults are the stage's choice (see the top of this file); the
// others exist so that the stage benchmark can set them side by side.
struct MotoresEstirador {
    bool estereo_rapido = false;  // accompaniment on the faster engine
    bool voz_rapida = false;      // formant voice on the faster engine
    bool ventana_corta = true;    // the finer engine's short window
    bool tono_rapido = false;     // pitch shifted for speed, not consistency
};

class Estirador {
  public:
    // The key change the stage makes, in semitones either way; the scorer
    // bounds a transposition the same way.
    static constexpr float semitonos_max = 12.0f;

    // Source of the stage: fill `tramas` frames of the main pair and, when the
    // voice buffers are given (not null), the lead vocal into them and not into
    // the main pair.
    using Fuente =
        RefFuncion<void(float* izq, float* der, float* voz_izq, float* voz_der, int32_t tramas)>;
    // Source without a voice path: left, right, frames.
    using FuenteEstereo = RefFuncion<void(float* izq, float* der, int32_t tramas)>;

    using Motores = MotoresEstirador;

    // Configuring thread. `bloque_max` is the largest block procesar will be
    // asked for (1024 in the engine and the export). Allocates everything the
    // stage needs and runs the library briefly so that it makes its own
    // buffers now (about 90 ms); throws std::bad_alloc.
    Estirador(int32_t tasa, int32_t bloque_max, Motores motores = Motores{});
    ~Estirador();
    Estirador(const Estirador&) = delete;
    Estirador& operator=(const Estirador&) = delete;

    // Clamps and stores key and tempo; takes effect with the next block,
    // without priming again. No lock; the library's resampler makes a new
    // filter table on the first block at a new pitch ratio (a
    // reconfiguration, which the engine marks as a discontinuity).
    void configurar(float semitonos, float tempo);

    // Switches the voice path; a change primes again at the next block.
    void fijar_formantes(bool activo);
    bool formantes() const { return formantes_; }

    // Forgets the stream (the engine calls it after every seek): the next
    // block primes again, or is bypassed at neutral settings.
    void reiniciar();

    // Input frames between the consumed source and the next output frame; 0
    // while not primed.
    int32_t latencia() const;
    // Output frames at the start of a run that belong to no source frame; 0
    // while not primed.
    int32_t latencia_salida() const;

    // Writes `tramas` output frames into `izq`/`der` (blocks above bloque_max
    // are split), pulling input through `fuente`; returns the input frames
    // consumed. Takes no lock, and allocates nothing once a block has run at
    // the current key.
    int32_t procesar(int32_t tramas, float* izq, float* der, Fuente fuente);
    // As above with a source that has no voice path (meaningful only while
    // formantes() is off).
    int32_t procesar(int32_t tramas, float* izq, float* der, FuenteEstereo fuente);

    float semitonos() const { return semitonos_; }
    float tempo() const { return tempo_; }
    bool cebado() const { return cebado_; }
    int32_t tasa() const { return tasa_; }

  private:
    // Resets the instances and feeds their start pad (zeros).
    void cebar(bool voz);
    // Pulls source frames until both instances (the mono one only when `voz`)
    // hold `tramas` frames beyond what they still must drop; returns the
    // frames pulled.
    int64_t alimentar(int32_t tramas, bool voz, Fuente& fuente);
    // Throws away output frames that align the two instances, as soon as
    // they are ready.
    void descartar();
    void aplicar_relaciones();

    const int32_t tasa_;
    const int32_t bloque_max_;
    std::unique_ptr<InstanciaEstirador> estereo_;
    std::unique_ptr<InstanciaEstirador> mono_;

    float semitonos_ = 0.0f;
    float tempo_ = 1.0f;
    bool cebado_ = false;
    bool formantes_ = false;
    bool voz_activa_ = false;

    // Output frames at the start of a run that belong to no source frame
    // (the instances' start delay after their start pad), and the frames
    // still to be dropped from either instance to align the two.
    int32_t retardo_ = 0;
    int32_t descarte_estereo_ = 0;
    int32_t descarte_mono_ = 0;

    // Position since the last prime, in source frames. `consumidas_` counts
    // what the source gave. `nominal_` advances by tempo × output; the
    // library keeps consumption within a bounded, bursty distance of it. In
    // case its effective ratio ever strays from the nominal one (it can, by a
    // fraction of a percent, for some settings), the distance is watched: its
    // mean over a settling time after each prime or change of settings is the
    // reference, and a slow average of its departure from that reference is
    // added to the position, which so follows the frames actually consumed
    // without taking on the burstiness of the library's hop-sized pulls.
    int64_t consumidas_ = 0;
    double nominal_ = 0.0;
    double correccion_ = 0.0;
    double exceso_medio_ = 0.0;        // slow average of consumidas_ − nominal_
    double exceso_referencia_ = 0.0;   // its value that means no correction
    double suma_asentamiento_ = 0.0;   // sum of the distance while settling
    int64_t tramas_asentamiento_ = 0;  // output frames seen while settling
    bool asentando_ = true;

    void seguir(int32_t tramas);  // position bookkeeping after a block

    std::vector<float> entrada_izq_, entrada_der_, voz_entrada_izq_, voz_entrada_der_;
    std::vector<float> voz_entrada_;  // mono average of the voice pair
    std::vector<float> voz_salida_;
    std::vector<float> basura_izq_, basura_der_;  // dropped output
};

}  // namespace vn
