#include "dsp/efectos/nivelador.h"

#include <algorithm>
#include <cmath>

namespace vn {

namespace {

// Windows quieter than this RMS (about -50 dBFS) are noise or silence and do
// not vote on the level.
constexpr double kPuertaRms = 0.00316;

}  // namespace

Nivelador::Nivelador(int32_t tasa, float umbral_db, float proporcion, bool comprimir)
    : comprimir_(comprimir && proporcion > 1.0f),
      umbral_(std::pow(10.0f, (umbral_db + 6.0f) / 20.0f)),
      exponente_(proporcion > 0.0f ? 1.0f / proporcion - 1.0f : 0.0f),
      ataque_(std::exp(-1.0f / (0.01f * static_cast<float>(tasa)))),
      liberacion_(std::exp(-1.0f / (0.12f * static_cast<float>(tasa)))) {}

void Nivelador::procesar(float* x, size_t n) {
    if (comprimir_) {
        for (size_t i = 0; i < n; ++i) {
            const float a = std::fabs(x[i]);
            const float k = envolvente_ < a ? ataque_ : liberacion_;
            envolvente_ = (1.0f - k) * a + k * envolvente_;
            if (envolvente_ > umbral_) x[i] *= std::pow(envolvente_ / umbral_, exponente_);
        }
    }
    // Soft clip: above 0.9 the curve bends towards 1.0 and never passes it.
    for (size_t i = 0; i < n; ++i) {
        const float a = std::fabs(x[i]);
        if (a > 0.9f) x[i] = std::copysign(0.9f + 0.1f * std::tanh((a - 0.9f) / 0.1f), x[i]);
    }
}

void nivelar(std::vector<float>& voz, int32_t tasa, float umbral_db, float proporcion,
             bool nivelador) {
    const size_t w = static_cast<size_t>(std::max(tasa, 0) / 100);
    if (w == 0 || voz.size() < w) return;

    std::vector<float> niveles;
    niveles.reserve(voz.size() / w);
    for (size_t inicio = 0; inicio + w <= voz.size(); inicio += w) {
        double suma = 0.0;
        for (size_t i = inicio; i < inicio + w; ++i) suma += double(voz[i]) * double(voz[i]);
        const double rms = std::sqrt(suma / double(w));
        if (rms > kPuertaRms) niveles.push_back(static_cast<float>(rms));
    }
    if (niveles.empty()) return;

    // The upper middle for an even count, as nth_element at k/2 gives it.
    const size_t k = niveles.size() / 2;
    std::nth_element(niveles.begin(), niveles.begin() + k, niveles.end());
    const float mediana = niveles[k];
    const float ganancia = std::clamp(std::pow(10.0f, umbral_db / 20.0f) / mediana, 0.1f, 20.0f);
    for (float& x : voz) x *= ganancia;

    Nivelador(tasa, umbral_db, proporcion, nivelador).procesar(voz.data(), voz.size());
}

}  // namespace vn
