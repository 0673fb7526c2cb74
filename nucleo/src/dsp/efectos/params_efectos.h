// The thirteen voice-effect values of a take export, the core's copy of the
// exported VnEfectos record.
#pragma once

#include <cstdint>

namespace vn {

struct ParamsEfectos {
    float correccion = 0.0f;          // pitch-correction strength, 0..1
    float suavizado_ms = 40.0f;       // smoothing of the correction curve, ms
    bool nivelador = true;            // compressor on (the level normalisation always runs)
    float umbral_db = -18.0f;         // level target, dBFS
    float proporcion = 3.0f;          // compression ratio
    float eco_mezcla = 0.0f;          // echo level
    float eco_ms = 320.0f;            // echo delay, ms
    float eco_realimentacion = 0.3f;  // echo feedback
    float reverb_mezcla = 0.18f;      // reverberation level
    float sala = 0.7f;                // room size, 0..1
    float amortiguacion = 0.4f;       // damping, 0..1
    float armonia = 0.0f;             // harmony level, 0..1
    int32_t voces = 1;                // bit 0: a third above; bit 1: a third below
};

// Limits that keep caller-given values from dividing by zero, looping or
// allocating without bound. The echo delay is the only value that sizes a
// buffer; two seconds is already longer than any musical slap-back.
inline constexpr float kEcoMsMax = 2000.0f;
inline constexpr float kSuavizadoMsMax = 1000.0f;

// Returns the values with every non-finite field replaced by its default and
// every field brought into a range where the effects stay bounded:
// correccion, eco_mezcla, reverb_mezcla, sala and amortiguacion 0..1
// (a negative room or damping is kept negative: the reverberation gives those
// a meaning of its own), suavizado_ms 0..1000, eco_ms 0..2000, umbral_db
// -60..0, proporcion 1..100, eco_realimentacion -1e3..1e3 (the echo limits it
// further), armonia 0..1e3 (above 1 it acts as 1). Any thread.
ParamsEfectos saneados(const ParamsEfectos& p);

}  // namespace vn
