// The reference notes as the pitch effects look them up: a copy sorted by
// start, and the folding of a pitch error into the nearest octave.
#pragma once

#include <cstddef>
#include <vector>

#include "analisis/referencia.h"

namespace vn {

class NotasCantadas {
  public:
    // Copies and sorts `notas` by `inicio` (stable, so equal starts keep
    // their given order). Notes with a non-finite start, end or pitch are
    // dropped: they cannot be placed in time or in the key.
    explicit NotasCantadas(const std::vector<NotaRef>& notas);

    // The note being sung at song time `s`: the last one whose start is at
    // most `s`, provided `s` is still before its end; null otherwise.
    const NotaRef* en(double s) const;

    bool vacias() const { return notas_.empty(); }
    const std::vector<NotaRef>& notas() const { return notas_; }

  private:
    std::vector<NotaRef> notas_;
};

// Folds a pitch error in semitones into -6..+6 (octave errors count as the
// interval they leave over).
float plegar_octava(float e);

// lround(midi) mod 12 as a class 0..11; a pitch beyond any musical range is
// clamped first so that the rounding stays defined.
int clase_tono(float midi);

}  // namespace vn
