// Export of a take: the treated voice over the stems rendered at the key and
// tempo the take was sung at, written as a stereo WAV.
#pragma once

#include <string>
#include <vector>

#include "analisis/referencia.h"
#include "dsp/efectos/params_efectos.h"
#include "dsp/efectos/toma_voz.h"
#include "exportar/params_exportar.h"

namespace vn {

// Seconds of silence after the take, for the echo and reverberation tails.
inline constexpr double kColaExportar = 2.5;

// Writes `salida` (UTF-8) and returns true, or sets `error` to a Spanish
// text and returns false. The output has take length + 2.5 s of frames at
// the take's rate, peak-limited to 0.98. Effect values and gains are
// sanitised first (non-finite or unbounded values cannot reach the DSP).
// Uses no engine state: any thread, several at once. The voice chain and the
// stems are rendered side by side on a helper thread when one can be
// started.
bool exportar_toma(const TomaVoz& toma, const ParamsEfectos& efectos,
                   const std::vector<NotaRef>& notas, const ParamsExportar& params,
                   const std::string& salida, std::string& error);

}  // namespace vn
