#include "dsp/efectos/desplazador_tono.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace vn {

namespace {

using RubberBand::RubberBandStretcher;

// The finer engine keeps a sung voice clean; its short window makes the
// per-block retuning cheaper and the latency lower, which matters more for
// following a melody than its bass resolution. One thread per instance: the
// export runs several instances side by side instead.
constexpr RubberBandStretcher::Options kOpciones =
    RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
    RubberBandStretcher::OptionWindowShort | RubberBandStretcher::OptionFormantPreserved |
    RubberBandStretcher::OptionThreadingNever | RubberBandStretcher::OptionPitchHighConsistency;

double factor(float semitonos) {
    return std::pow(2.0, double(semitonos) / 12.0);
}

}  // namespace

DesplazadorTono::DesplazadorTono(int32_t tasa, float semitonos)
    : estirador_(std::make_unique<RubberBandStretcher>(static_cast<size_t>(tasa), 1, kOpciones, 1.0,
                                                       factor(semitonos))),
      semitonos_(semitonos) {
    estirador_->setMaxProcessSize(kBloque);
    retardo_ = estirador_->getStartDelay();
    std::array<float, kBloque> ceros{};
    for (size_t pendiente = estirador_->getPreferredStartPad(); pendiente > 0;) {
        const size_t m = std::min(pendiente, kBloque);
        const float* canal = ceros.data();
        estirador_->process(&canal, m, false);
        pendiente -= m;
    }
}

DesplazadorTono::~DesplazadorTono() = default;

size_t DesplazadorTono::procesar(const float* entrada, size_t n, float semitonos, float* salida,
                                 size_t capacidad) {
    // Setting an unchanged factor would still cost the library a retune.
    if (semitonos != semitonos_) {
        semitonos_ = semitonos;
        estirador_->setPitchScale(factor(semitonos));
    }
    estirador_->process(&entrada, std::min(n, kBloque), false);
    const int disponibles = estirador_->available();
    if (disponibles <= 0) return 0;
    const size_t m = std::min(static_cast<size_t>(disponibles), capacidad);
    float* canal = salida;
    return estirador_->retrieve(&canal, m);
}

std::vector<float> desplazar_tono(const std::vector<float>& senal, int32_t tasa,
                                  const std::vector<float>& curva) {
    std::vector<float> por_bloque;
    for (size_t k = 0; muestra_de_bloque(k) < std::min(senal.size(), curva.size()); ++k)
        por_bloque.push_back(curva[muestra_de_bloque(k)]);
    return desplazar_tono_por_bloques(senal, tasa, por_bloque);
}

std::vector<float> desplazar_tono_por_bloques(const std::vector<float>& senal, int32_t tasa,
                                              const std::vector<float>& por_bloque) {
    const size_t n = senal.size();
    std::vector<float> resultado(n, 0.0f);
    if (n == 0) return resultado;
    auto desplazamiento = [&](size_t k) { return k < por_bloque.size() ? por_bloque[k] : 0.0f; };

    DesplazadorTono desplazador(tasa, desplazamiento(0));
    const size_t retardo = desplazador.retardo();
    // The signal, then silence until the delayed output has caught up; the
    // extra margin bounds the loop should the library lag behind its word.
    const size_t limite = n + retardo + 4 * DesplazadorTono::kBloque + 16384;
    std::array<float, DesplazadorTono::kBloque> entrada{};
    std::vector<float> salida(16384);
    size_t producidas = 0;
    for (size_t k = 0; producidas < retardo + n && k * DesplazadorTono::kBloque < limite; ++k) {
        const size_t pos = k * DesplazadorTono::kBloque;
        entrada.fill(0.0f);
        if (pos < n)
            std::copy_n(senal.begin() + pos, std::min(DesplazadorTono::kBloque, n - pos),
                        entrada.begin());
        const size_t m = desplazador.procesar(entrada.data(), entrada.size(), desplazamiento(k),
                                              salida.data(), salida.size());
        for (size_t j = 0; j < m; ++j, ++producidas) {
            if (producidas >= retardo && producidas - retardo < n)
                resultado[producidas - retardo] = salida[j];
        }
    }
    return resultado;
}

}  // namespace vn
