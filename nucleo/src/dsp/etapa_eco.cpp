#include "dsp/etapa_eco.h"

#include <algorithm>
#include <cmath>

namespace vn {

namespace {
constexpr int32_t B = CanceladorEco::kBloque;
}

EtapaEco::EtapaEco(int32_t tasa)
    : tasa_(tasa > 0 ? tasa : 48000), historia_ref_(static_cast<size_t>(2 * tasa_), 0.0f) {
    bloque_micro_.reserve(B);
    bloque_ref_.reserve(B);
    bloque_limpio_.resize(B);
}

int64_t EtapaEco::retardo_para(int32_t tasa, double latencia) {
    const int64_t largo = 2 * static_cast<int64_t>(tasa);
    // NaN or a negative latency means no delay; a huge one is clamped before
    // the conversion to an integer could overflow.
    if (!(latencia > 0.0)) latencia = 0.0;
    latencia = std::min(latencia, 4.0);
    // std::round rounds halves away from zero. The reference leads by 5 ms
    // so the filter also catches an echo slightly earlier than measured.
    const int64_t d = static_cast<int64_t>(std::round(tasa * latencia)) - tasa / 200;
    return std::clamp<int64_t>(d, 0, largo - 1);
}

void EtapaEco::etapa_eco(const float* pares, int64_t cuenta, int64_t& producidas,
                         std::vector<float>& voz, const ControlEco& control,
                         std::atomic<float>& atenuacion) {
    const int64_t L = static_cast<int64_t>(historia_ref_.size());
    if (cuenta < 0) cuenta = 0;

    if (control.eco && !control.calibrando) {
        const int64_t d = retardo_para(tasa_, control.latencia);
        bool nuevo = false;
        if (!cancelador_) {
            cancelador_ = std::make_unique<CanceladorEco>(CanceladorEco::kParticiones);
            nuevo = true;
        }
        if (nuevo || d != retardo_eco_) {
            cancelador_->reiniciar();
            retardo_eco_ = d;
        }
        for (int64_t i = 0; i < cuenta; ++i) {
            const float m = pares[2 * i];
            const float r = pares[2 * i + 1];
            // Written before it is read: with d = 0 a microphone sample pairs
            // with the output sample of its own frame.
            historia_ref_[static_cast<size_t>(cuenta_eco_ % L)] = r;
            bloque_micro_.push_back(m);
            bloque_ref_.push_back(
                cuenta_eco_ < d ? 0.0f : historia_ref_[static_cast<size_t>((cuenta_eco_ - d) % L)]);
            ++cuenta_eco_;
            if (static_cast<int32_t>(bloque_micro_.size()) == B) {
                cancelador_->procesar_bloque(bloque_micro_.data(), bloque_ref_.data(),
                                             bloque_limpio_.data());
                voz.insert(voz.end(), bloque_limpio_.begin(), bloque_limpio_.end());
                producidas += B;
                bloque_micro_.clear();
                bloque_ref_.clear();
            }
        }
        atenuacion.store(cancelador_->atenuacion());
        return;
    }

    // Off, or a calibration is recording (its clicks must reach the analysis
    // with their echo): the pending samples go first, uncleaned, so no
    // microphone sample is lost or reordered.
    voz.insert(voz.end(), bloque_micro_.begin(), bloque_micro_.end());
    producidas += static_cast<int64_t>(bloque_micro_.size());
    bloque_micro_.clear();
    bloque_ref_.clear();
    for (int64_t i = 0; i < cuenta; ++i) {
        voz.push_back(pares[2 * i]);
        historia_ref_[static_cast<size_t>(cuenta_eco_ % L)] = pares[2 * i + 1];
        ++cuenta_eco_;
    }
    producidas += cuenta;
}

}  // namespace vn
