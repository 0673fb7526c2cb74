#include "dsp/estirador_instancia.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <stdexcept>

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
        RubberBandStretcher::Options o = RubberBandStretcher::OptionProcessRealTime |
                                         RubberBandStretcher::OptionEngineFiner |
                                         RubberBandStretcher::OptionThreadingNever |
                                         RubberBandStretcher::OptionPitchHighConsistency |
                                         RubberBandStretcher::OptionChannelsTogether;
        if (c.formantes) o |= RubberBandStretcher::OptionFormantPreserved;
        if (c.ventana_corta) o |= RubberBandStretcher::OptionWindowShort;
        return o;
    }

    RubberBandStretcher rb;
};

InstanciaEstirador::InstanciaEstirador(const Config& config)
    : impl_(std::make_unique<Impl>(config)), canales_(config.canales) {}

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
