#include "dsp/efectos/eco.h"

#include <algorithm>

#include "dsp/efectos/params_efectos.h"

namespace vn {

namespace {

size_t muestras_retardo(int32_t tasa, float ms) {
    // Single precision as the delay has always been computed; a negative or
    // zero delay still needs one sample of line.
    // The bound keeps an unchecked caller from sizing the line without limit.
    const float d = static_cast<float>(tasa) * (std::min(ms, kEcoMsMax) * 0.001f);
    return d >= 1.0f ? static_cast<size_t>(d) : 1;
}

}  // namespace

Eco::Eco(int32_t tasa, float ms, float realimentacion, float mezcla)
    : linea_(muestras_retardo(tasa, ms), 0.0f),
      realimentacion_(std::clamp(realimentacion, 0.0f, 0.9f)),
      mezcla_(mezcla) {}

void Eco::procesar(float* x, size_t n) {
    const size_t d = linea_.size();
    for (size_t j = 0; j < n; ++j) {
        const float y = linea_[indice_];
        paso_bajo_ = paso_bajo_ * 0.3f + y * 0.7f;
        linea_[indice_] = realimentacion_ * paso_bajo_ + x[j];
        x[j] += y * mezcla_;
        if (++indice_ == d) indice_ = 0;
    }
}

void eco(std::vector<float>& voz, int32_t tasa, float ms, float realimentacion, float mezcla) {
    if (!(mezcla > 0.0f) || voz.empty()) return;
    Eco(tasa, ms, realimentacion, mezcla).procesar(voz.data(), voz.size());
}

}  // namespace vn
