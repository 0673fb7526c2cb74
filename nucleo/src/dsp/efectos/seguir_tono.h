// The pitch frames of a whole voice signal, as the pitch effects read them.
#pragma once

#include <cstdint>
#include <vector>

#include "analisis/trama_tono.h"

namespace vn {

// Tracks `voz` at `tasa` Hz with the core's pitch tracker (level gate 0.003)
// and returns every frame. The signal is fed in pieces of one second: the
// frames are the same as for one call, but the tracker's input buffers stay
// small instead of growing to a copy of the whole take. Export thread.
std::vector<TramaTono> seguir_tono(const std::vector<float>& voz, int32_t tasa);

}  // namespace vn
