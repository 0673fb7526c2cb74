// Whole-file services on the stem decoders, used without an engine.
// Both run on their caller's thread and keep no state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vn {

// Length of the file at `ruta` (UTF-8) in seconds at its own rate; -1.0 when
// it cannot be opened, its length is unknown, or its length or rate is 0.
double duracion_archivo(const std::string& ruta);

// Fills `salida` with exactly `tramas` frames of interleaved stereo float at
// `tasa` Hz taken from the file from frame `desde` on (counted at `tasa`;
// negative means silence before the file starts). What the file does not
// supply stays zero. False, with `error` = "no se puede leer la pista: " +
// ruta, when the file cannot be opened.
bool decodificar_archivo(const std::string& ruta, int32_t tasa, int64_t desde, int64_t tramas,
                         std::vector<float>& salida, std::string& error);

}  // namespace vn
