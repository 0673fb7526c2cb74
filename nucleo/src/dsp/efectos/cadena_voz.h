// The voice effects' fixed chain over a whole take.
#pragma once

#include <vector>

#include "analisis/referencia.h"
#include "dsp/efectos/params_efectos.h"
#include "dsp/efectos/toma_voz.h"

namespace vn {

// Pitch correction, harmonies, `cola` seconds of silence for the tails,
// levelling, echo and reverberation. Returns interleaved stereo of exactly
// take length + trunc(tasa × cola) frames. `efectos` is used as given: the
// export passes values already through saneados(). The take's rate must lie
// in kTasaMin..kTasaMax. Runs on the export's thread; the two harmony voices
// are made side by side on a helper thread when one can be started.
std::vector<float> cadena_voz(const TomaVoz& toma, const ParamsEfectos& efectos,
                              const std::vector<NotaRef>& notas, double cola);

}  // namespace vn
