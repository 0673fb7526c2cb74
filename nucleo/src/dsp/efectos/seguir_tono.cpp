/*
 * Runs one pitch detector over consecutive pieces of the signal and gathers the frames of all
 * pieces in one vector.
 */
#include "dsp/efectos/seguir_tono.h"

#include <algorithm>

#include "analisis/detector_tono.h"

namespace vn {

std::vector<TramaTono> seguir_tono(const std::vector<float>& voz, int32_t tasa) {
    DetectorTono detector(tasa, 0.003f);
    std::vector<TramaTono> tramas;
    // One frame per 10 ms.
    tramas.reserve(voz.size() / static_cast<size_t>(std::max(tasa / 100, 1)) + 1);
    // At least 1, since a step of zero would never end the loop.
    const size_t trozo = static_cast<size_t>(std::max(tasa, 1));
    for (size_t pos = 0; pos < voz.size(); pos += trozo)
        detector.analizar(voz.data() + pos, std::min(trozo, voz.size() - pos), tramas);
    return tramas;
}

}  // namespace vn
