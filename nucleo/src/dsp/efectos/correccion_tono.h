// Pitch correction: pulls the sung pitch toward the reference melody.
#pragma once

#include <vector>

#include "analisis/referencia.h"
#include "dsp/efectos/toma_voz.h"

namespace vn {

// Returns the take corrected by `fuerza` (0..1; 1 lands on the note) with
// the correction curve smoothed over `suavizado_ms` (0 or less: none).
// Frames more than 3 semitones off their note (after folding octaves) and
// frames outside every note are left alone. With `fuerza` 0 or less, or no
// notes, an unchanged copy without running the tracker. Export thread.
std::vector<float> corregir_tono(const TomaVoz& toma, float fuerza, float suavizado_ms,
                                 const std::vector<NotaRef>& notas);

}  // namespace vn
