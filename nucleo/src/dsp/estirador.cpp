#include "dsp/estirador.h"

#include <algorithm>
#include <cmath>

#include "dsp/estirador_instancia.h"

namespace vn {

namespace {

// Settling time after a prime or a change of settings, in seconds, over
// which the library's distance between consumed and nominal input is
// averaged into the reference; and the time constant, in seconds, with which
// the position then follows a lasting departure from it. The library's
// bursts repeat within about a second; a drift of 0.2% is followed with a lag
// of under 5 ms.
constexpr double kAsentamientoS = 3.0;
constexpr double kSeguimientoS = 2.0;

// Guard against a library that stops asking for input: at most this many
// source pulls per block before the rest of the block is left silent.
constexpr int kMaxPasos = 256;

}  // namespace

Estirador::Estirador(int32_t tasa, int32_t bloque_max, Motores motores)
    : tasa_(tasa > 0 ? tasa : 48000), bloque_max_(std::max<int32_t>(bloque_max, 1)) {
    InstanciaEstirador::Config c;
    c.tasa = tasa_;
    c.ventana_corta = motores.ventana_corta;
    c.tono_rapido = motores.tono_rapido;
    c.bloque_max = bloque_max_;
    c.canales = 2;
    c.motor_rapido = motores.estereo_rapido;
    estereo_ = std::make_unique<InstanciaEstirador>(c);
    c.canales = 1;
    c.formantes = true;
    c.motor_rapido = motores.voz_rapida;
    mono_ = std::make_unique<InstanciaEstirador>(c);

    const size_t b = static_cast<size_t>(bloque_max_);
    for (auto* v : {&entrada_izq_, &entrada_der_, &voz_entrada_izq_, &voz_entrada_der_,
                    &voz_entrada_, &voz_salida_, &basura_izq_, &basura_der_}) {
        v->assign(b, 0.0f);
    }
    aplicar_relaciones();
}

Estirador::~Estirador() = default;

void Estirador::aplicar_relaciones() {
    // The library's time ratio is output per input; ours is input per output.
    const double relacion = 1.0 / static_cast<double>(tempo_);
    const double tono = std::pow(2.0, static_cast<double>(semitonos_) / 12.0);
    estereo_->fijar(relacion, tono);
    mono_->fijar(relacion, tono);
}

void Estirador::configurar(float semitonos, float tempo) {
    if (std::isnan(semitonos)) semitonos = 0.0f;
    if (std::isnan(tempo)) tempo = 1.0f;
    semitonos = std::clamp(semitonos, -semitonos_max, semitonos_max);
    tempo = std::clamp(tempo, 0.5f, 1.5f);
    if (semitonos == semitonos_ && tempo == tempo_) return;
    semitonos_ = semitonos;
    tempo_ = tempo;
    aplicar_relaciones();
    // The instances change ratio on the fly; the position carries on from
    // where it stands, and the distance they keep at the new ratio is
    // settled anew.
    asentando_ = true;
    suma_asentamiento_ = 0.0;
    tramas_asentamiento_ = 0;
}

void Estirador::fijar_formantes(bool activo) {
    if (activo == formantes_) return;
    formantes_ = activo;
    cebado_ = false;
}

void Estirador::reiniciar() {
    cebado_ = false;
}

int32_t Estirador::latencia() const {
    if (!cebado_) return 0;
    return static_cast<int32_t>(
        std::lround(static_cast<double>(consumidas_) - (nominal_ + correccion_)));
}

int32_t Estirador::latencia_salida() const {
    return cebado_ ? retardo_ : 0;
}

void Estirador::cebar(bool voz) {
    estereo_->reiniciar();
    if (voz) mono_->reiniciar();
    aplicar_relaciones();
    // The start pad is silence fed before the first source frame; after the
    // instances' start delay, output frame j is then source frame j × tempo.
    std::fill(entrada_izq_.begin(), entrada_izq_.end(), 0.0f);
    std::fill(entrada_der_.begin(), entrada_der_.end(), 0.0f);
    const float* const estereo[2] = {entrada_izq_.data(), entrada_der_.data()};
    const float* const mono[1] = {entrada_izq_.data()};
    for (int32_t falta = estereo_->relleno_inicial(); falta > 0;) {
        const int32_t n = std::min(falta, bloque_max_);
        estereo_->procesar(estereo, n);
        falta -= n;
    }
    if (voz) {
        for (int32_t falta = mono_->relleno_inicial(); falta > 0;) {
            const int32_t n = std::min(falta, bloque_max_);
            mono_->procesar(mono, n);
            falta -= n;
        }
    }
    // The start delay is not dropped here but played (it is the output of
    // the pad's silence) and reported: dropping it would make the priming
    // block pull and stretch another 20 to 40 ms of input, which with the
    // pad takes longer than a 10 ms period. Only a difference between the
    // two instances' delays is dropped, so that the voice stays aligned.
    const int32_t de = estereo_->retardo_inicial();
    const int32_t dm = voz ? mono_->retardo_inicial() : de;
    retardo_ = std::min(de, dm);
    descarte_estereo_ = de - retardo_;
    descarte_mono_ = voz ? dm - retardo_ : 0;
    consumidas_ = 0;
    // Output frame j after the prime is source frame (j − retardo_) × tempo.
    nominal_ = -static_cast<double>(tempo_) * retardo_;
    correccion_ = 0.0;
    exceso_medio_ = exceso_referencia_ = 0.0;
    asentando_ = true;
    suma_asentamiento_ = 0.0;
    tramas_asentamiento_ = 0;
    voz_activa_ = voz;
    cebado_ = true;
}

void Estirador::descartar() {
    float* const basura[2] = {basura_izq_.data(), basura_der_.data()};
    while (descarte_estereo_ > 0) {
        const int32_t n = estereo_->extraer(
            basura, std::min({descarte_estereo_, bloque_max_, estereo_->disponibles()}));
        if (n <= 0) break;
        descarte_estereo_ -= n;
    }
    while (descarte_mono_ > 0) {
        const int32_t n =
            mono_->extraer(basura, std::min({descarte_mono_, bloque_max_, mono_->disponibles()}));
        if (n <= 0) break;
        descarte_mono_ -= n;
    }
}

int64_t Estirador::alimentar(int32_t tramas, bool voz, Fuente& fuente) {
    int64_t pedidas = 0;
    const float* const estereo[2] = {entrada_izq_.data(), entrada_der_.data()};
    const float* const mono[1] = {voz_entrada_.data()};
    for (int paso = 0; paso < kMaxPasos; ++paso) {
        descartar();
        const bool falta_estereo = descarte_estereo_ > 0 || estereo_->disponibles() < tramas;
        const bool falta_mono = voz && (descarte_mono_ > 0 || mono_->disponibles() < tramas);
        if (!falta_estereo && !falta_mono) break;
        // What the instances ask for; when they ask for nothing yet still
        // lack output (they process only when fed), the input that the
        // missing output stands for at this tempo.
        int32_t m = std::max(falta_estereo ? estereo_->requeridas() : 0,
                             falta_mono ? mono_->requeridas() : 0);
        if (m <= 0) {
            const int32_t deficit =
                std::max(falta_estereo ? descarte_estereo_ + tramas - estereo_->disponibles() : 0,
                         falta_mono ? descarte_mono_ + tramas - mono_->disponibles() : 0);
            m = static_cast<int32_t>(std::ceil(deficit * static_cast<double>(tempo_)));
        }
        m = std::clamp<int32_t>(m, 1, bloque_max_);
        if (voz) {
            fuente(entrada_izq_.data(), entrada_der_.data(), voz_entrada_izq_.data(),
                   voz_entrada_der_.data(), m);
            for (int32_t i = 0; i < m; ++i) {
                voz_entrada_[i] = (voz_entrada_izq_[i] + voz_entrada_der_[i]) * 0.5f;
            }
            mono_->procesar(mono, m);
        } else {
            fuente(entrada_izq_.data(), entrada_der_.data(), nullptr, nullptr, m);
        }
        // Both instances get every source frame, so they stay in step.
        estereo_->procesar(estereo, m);
        pedidas += m;
    }
    return pedidas;
}

int32_t Estirador::procesar(int32_t tramas, float* izq, float* der, Fuente fuente) {
    if (tramas <= 0) return 0;
    if (tramas > bloque_max_) {
        // Callers are meant to split their work; a longer block is split
        // here rather than left half written.
        int32_t total = 0;
        for (int32_t hecho = 0; hecho < tramas; hecho += bloque_max_) {
            const int32_t n = std::min(bloque_max_, tramas - hecho);
            total += procesar(n, izq + hecho, der + hecho, fuente);
        }
        return total;
    }
    // Bypass: neutral settings and nothing primed since the last reset.
    if (semitonos_ == 0.0f && tempo_ == 1.0f && !cebado_) {
        fuente(izq, der, nullptr, nullptr, tramas);
        return tramas;
    }
    const bool voz = formantes_;
    if (cebado_ && voz != voz_activa_) cebado_ = false;
    if (!cebado_) cebar(voz);

    const int64_t pedidas = alimentar(tramas, voz, fuente);
    consumidas_ += pedidas;

    float* const salida[2] = {izq, der};
    const int32_t hechas = estereo_->extraer(salida, std::min(tramas, estereo_->disponibles()));
    // Only a library that stopped producing leaves a shortfall: silence.
    std::fill(izq + hechas, izq + tramas, 0.0f);
    std::fill(der + hechas, der + tramas, 0.0f);
    if (voz) {
        float* const vs[1] = {voz_salida_.data()};
        const int32_t v = mono_->extraer(vs, std::min(tramas, mono_->disponibles()));
        std::fill(voz_salida_.begin() + v, voz_salida_.begin() + tramas, 0.0f);
        // The lead vocal at unity, in the centre.
        for (int32_t i = 0; i < tramas; ++i) {
            izq[i] += voz_salida_[i];
            der[i] += voz_salida_[i];
        }
    }

    seguir(tramas);
    return static_cast<int32_t>(pedidas);
}

void Estirador::seguir(int32_t tramas) {
    nominal_ += static_cast<double>(tempo_) * tramas;
    const double exceso = static_cast<double>(consumidas_) - nominal_;
    if (asentando_) {
        suma_asentamiento_ += exceso * tramas;
        tramas_asentamiento_ += tramas;
        if (tramas_asentamiento_ >= static_cast<int64_t>(kAsentamientoS * tasa_)) {
            exceso_medio_ = suma_asentamiento_ / static_cast<double>(tramas_asentamiento_);
            // Continuous at the hand-over: the correction so far stays.
            exceso_referencia_ = exceso_medio_ - correccion_;
            asentando_ = false;
        }
        return;
    }
    const double k = std::min(1.0, tramas / (kSeguimientoS * tasa_));
    exceso_medio_ += k * (exceso - exceso_medio_);
    correccion_ = exceso_medio_ - exceso_referencia_;
}

int32_t Estirador::procesar(int32_t tramas, float* izq, float* der, FuenteEstereo fuente) {
    // Meant for formants off. Should the voice path be on all the same, it
    // gets silence rather than whatever its buffers held from earlier.
    auto sin_voz = [&](float* i, float* d, float* vi, float* vd, int32_t n) {
        fuente(i, d, n);
        if (vi != nullptr) std::fill(vi, vi + n, 0.0f);
        if (vd != nullptr) std::fill(vd, vd + n, 0.0f);
    };
    return procesar(tramas, izq, der, Fuente(sin_voz));
}

}  // namespace vn
