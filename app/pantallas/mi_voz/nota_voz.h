// Note names and the held note of the voice test: pure functions over pitch
// frames, no engine and no widget.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "nucleo/trama.h"

// The name of a MIDI pitch in the current language: the pitch rounded (halves
// away from zero), its name among the catalogue's twelve note names and its
// octave, as in "do4" for 60. Negative pitches keep a name: -1 is "si-1".
QString nombreNota(double midi);

// The held note of a frame buffer: the median of its voiced pitches (the
// upper middle one for an even count), when at least 100 of them (one second
// at the engine's 10 ms frames) lie within one semitone of it; none otherwise.
std::optional<double> notaSostenida(const std::vector<Trama>& tramas);
