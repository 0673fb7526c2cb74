// Harmony voices: the corrected voice shifted to a diatonic third above or
// below the reference melody, in the song's major key.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analisis/referencia.h"
#include "dsp/efectos/toma_voz.h"

namespace vn {

// The seven pitch classes (0..11, ascending) of the major key whose scale
// holds the most note time; ties go to the lowest tonic, no notes give C.
std::vector<int> escala_mayor(const std::vector<NotaRef>& notas);

// Semitones from `nota` (a pitch class or a MIDI number) to the scale note
// two degrees above (`direccion` > 0) or below (< 0). 0 when `direccion` is
// 0 or `escala` does not hold seven classes.
int32_t intervalo_armonia(const std::vector<int>& escala, int nota, int direccion);

// One harmony voice of `voz` (the corrected take, at `toma`'s rate and song
// timing): sounding only while a reference note is sung, fading in over about
// 20 ms. An empty voice gives an empty result; a direction of 0 or no notes
// gives silence of the voice's length. Export thread.
std::vector<float> voz_armonia(const TomaVoz& toma, const std::vector<float>& voz, int direccion,
                               const std::vector<NotaRef>& notas);

}  // namespace vn
