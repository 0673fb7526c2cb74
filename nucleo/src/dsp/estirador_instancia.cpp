#include "dsp/estirador_instancia.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace vn {

using RubberBand::RubberBandStretcher;

struct InstanciaEstirador::Impl {
    explicit Impl(const Config& c)
        : rb(static_cast<size_t>(c.tasa), static_cast<size_t>(c.canales), opciones(c), 1.0, 1.0) {
        // Sizes every internal buffer for the largest chunk now, so that
        // process() never reallocates on the audio thread.
        rb.setMaxProcessSize(static_cast<size_t>(std::max(c.bloque_max, 1)));
    }

    static RubberBandStretcher::Options opciones(const Config& c) {
        RubberBandStretcher::Options o =
            RubberBandStretcher::OptionProcessRealTime |
            (c.motor_rapido ? RubberBandStretcher::OptionEngineFaster
                            : RubberBandStretcher::OptionEngineFiner) |
            RubberBandStretcher::OptionThreadingNever |
            (c.tono_rapido ? RubberBandStretcher::OptionPitchHighSpeed
                           : RubberBandStretcher::OptionPitchHighConsistency) |
            RubberBandStretcher::OptionChannelsTogether;
        if (c.formantes) o |= RubberBandStretcher::OptionFormantPreserved;
        if (c.ventana_corta) o |= RubberBandStretcher::OptionWindowShort;
        return o;
    }

    RubberBandStretcher rb;
};

InstanciaEstirador::InstanciaEstirador(const Config& config)
    : impl_(std::make_unique<Impl>(config)), canales_(config.canales) {
    calentar(config.bloque_max);
}

void InstanciaEstirador::calentar(int32_t bloque_max) {
    // The library makes some of its working buffers on first use (the
    // first hops processed, the first pitch ratio on either side of 1), and
    // keeps them across resets. Running it briefly at the extremes of the
    // key and tempo range here makes them now, so that none is made later
    // on the audio thread.
    RubberBandStretcher& rb = impl_->rb;
    const size_t n = static_cast<size_t>(std::max(bloque_max, 1));
    std::vector<std::vector<float>> datos(static_cast<size_t>(canales_), std::vector<float>(n));
    uint32_t semilla = 1;
    for (auto& c : datos) {
        for (float& v : c) {
            semilla = semilla * 1664525u + 1013904223u;
            v = 0.01f * (static_cast<float>(semilla >> 8) / 8388608.0f - 1.0f);
        }
    }
    std::vector<float*> punteros;
    for (auto& c : datos) punteros.push_back(c.data());
    const double extremos[][2] = {{2.0, 2.0}, {0.6667, 0.5}, {2.0, 0.5}, {0.6667, 2.0}};
    for (const auto& e : extremos) {
        rb.reset();
        rb.setTimeRatio(e[0]);
        rb.setPitchScale(e[1]);
        for (int paso = 0; paso < 8; ++paso) {
            rb.process(punteros.data(), n, false);
            while (rb.available() > 0) {
                rb.retrieve(punteros.data(), std::min(n, static_cast<size_t>(rb.available())));
            }
        }
    }
    rb.reset();
    rb.setTimeRatio(1.0);
    rb.setPitchScale(1.0);
}

InstanciaEstirador::~InstanciaEstirador() = default;

void InstanciaEstirador::reiniciar() {
    impl_->rb.reset();
}

void InstanciaEstirador::fijar(double relacion_tiempo, double escala_tono) {
    impl_->rb.setTimeRatio(relacion_tiempo);
    impl_->rb.setPitchScale(escala_tono);
}

int32_t InstanciaEstirador::relleno_inicial() const {
    return static_cast<int32_t>(impl_->rb.getPreferredStartPad());
}

int32_t InstanciaEstirador::retardo_inicial() const {
    return static_cast<int32_t>(impl_->rb.getStartDelay());
}

int32_t InstanciaEstirador::requeridas() const {
    return static_cast<int32_t>(impl_->rb.getSamplesRequired());
}

int32_t InstanciaEstirador::disponibles() const {
    const int a = impl_->rb.available();
    return a < 0 ? 0 : a;
}

void InstanciaEstirador::procesar(const float* const* canales, int32_t tramas) {
    impl_->rb.process(canales, static_cast<size_t>(tramas), false);
}

int32_t InstanciaEstirador::extraer(float* const* canales, int32_t tramas) {
    return static_cast<int32_t>(impl_->rb.retrieve(canales, static_cast<size_t>(tramas)));
}

}  // namespace vn
