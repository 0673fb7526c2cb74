#include "dsp/cancelador_eco.h"

#include <algorithm>
#include <cmath>

namespace vn {

namespace {

constexpr int32_t B = CanceladorEco::kBloque;
constexpr int32_t N = CanceladorEco::kPuntos;

// Below this block energy (256 samples at about 3·10⁻⁴ RMS, -70 dBFS) the
// reference is taken as silence: adapting on it would only learn noise.
constexpr double kReferenciaMuda = 2.56e-5;
// Blocks of full-step adaptation before the double-talk guard and the
// attenuation estimate start (about 1.5 s of active reference at 48 kHz).
constexpr int64_t kCalentamiento = 280;

inline Complejo mul(Complejo a, Complejo b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
// a · conj(b)
inline Complejo mul_conj(Complejo a, Complejo b) {
    return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}

}  // namespace

CanceladorEco::CanceladorEco(int32_t particiones)
    : particiones_(std::max(1, particiones)),
      fft_(N),
      historia_(static_cast<size_t>(particiones_) * N),
      pesos_(static_cast<size_t>(particiones_) * N),
      ref_anterior_(B),
      potencia_(N),
      gradiente_(N),
      estimacion_(N),
      error_(N) {
    reiniciar();
}

void CanceladorEco::reiniciar() {
    std::fill(historia_.begin(), historia_.end(), Complejo{});
    std::fill(pesos_.begin(), pesos_.end(), Complejo{});
    std::fill(ref_anterior_.begin(), ref_anterior_.end(), 0.0f);
    std::fill(potencia_.begin(), potencia_.end(), 0.0f);
    std::fill(gradiente_.begin(), gradiente_.end(), Complejo{});
    std::fill(estimacion_.begin(), estimacion_.end(), Complejo{});
    std::fill(error_.begin(), error_.end(), Complejo{});
    posicion_ = 0;
    restriccion_ = 0;
    bloques_ = 0;
    bloques_mudos_ = 0;
    razon_ = 1.0;
    energia_micro_ = 0.0;
    energia_error_ = 0.0;
    atenuacion_ = 0.0f;
    doble_habla_ = false;
}

void CanceladorEco::procesar_bloque(const float* micro, const float* referencia, float* salida) {
    const int32_t P = particiones_;
    Complejo* const h = historia_.data();
    Complejo* const w = pesos_.data();

    // A reference that has stayed below kReferenciaNula for the whole filter
    // span (an idle engine's output, or what is left of a monitored echo):
    // it counts as silence from then on. Below that level a sample makes an
    // echo estimate under half a step of the 16-bit samples that takes and
    // the pitch tracker hold (2^-16), for any echo path whose taps do not
    // add up to more than 16 in magnitude, and it is far below the
    // near-silent level, so nothing adapts on it. Monitoring through a
    // microphone that hears the output (a sound server's monitor) makes a
    // loop that echoes on at every round trip, each time quieter: at half
    // the level per trip it falls through the whole float range for some
    // six seconds before it reaches exact zero. The history forgets it, so the
    // echo estimate is exactly zero and nothing adapts, and each block
    // passes through at no cost until the reference comes back. For a
    // reference of exact zeros that is what the full computation gives.
    const bool muda = std::all_of(referencia, referencia + B,
                                  [](float x) { return std::fabs(x) < kReferenciaNula; });
    if (!muda) {
        bloques_mudos_ = 0;
    } else if (bloques_mudos_ >= P) {
        if (bloques_mudos_ == P) {
            std::fill(historia_.begin(), historia_.end(), Complejo{});
            std::fill(ref_anterior_.begin(), ref_anterior_.end(), 0.0f);
            ++bloques_mudos_;
        }
        posicion_ = (posicion_ + P - 1) % P;
        if (salida != micro) std::copy(micro, micro + B, salida);
        return;
    } else {
        ++bloques_mudos_;
    }

    // The newest reference spectrum, over the previous and this block
    // (overlap-save: only the second half of the filtered block is valid).
    posicion_ = (posicion_ + P - 1) % P;
    Complejo* const X = h + static_cast<size_t>(posicion_) * N;
    double er = 0.0, em = 0.0;
    for (int32_t i = 0; i < B; ++i) {
        X[i] = {ref_anterior_[static_cast<size_t>(i)], 0.0f};
        X[B + i] = {referencia[i], 0.0f};
        ref_anterior_[static_cast<size_t>(i)] = referencia[i];
        er += static_cast<double>(referencia[i]) * referencia[i];
        em += static_cast<double>(micro[i]) * micro[i];
    }
    fft_.transformar(X, false);

    // Echo estimate: every partition's weights times its block's spectrum.
    Complejo* const Y = estimacion_.data();
    std::fill(Y, Y + N, Complejo{});
    for (int32_t p = 0; p < P; ++p) {
        const Complejo* wp = w + static_cast<size_t>(p) * N;
        const Complejo* hp = h + static_cast<size_t>((posicion_ + p) % P) * N;
        for (int32_t k = 0; k < N; ++k) Y[k] += mul(wp[k], hp[k]);
    }
    fft_.inversa_escalada(Y);

    // Error, which is the output.
    Complejo* const E = error_.data();
    double ey = 0.0, ee = 0.0;
    for (int32_t i = 0; i < B; ++i) {
        const float y = Y[B + i].real();
        const float e = micro[i] - y;
        salida[i] = e;
        E[i] = {};
        E[B + i] = {e, 0.0f};
        ey += static_cast<double>(y) * y;
        ee += static_cast<double>(e) * e;
    }

    // A near-silent reference teaches nothing.
    if (er <= kReferenciaMuda) return;

    // Double-talk guard and step. `razon` tracks the residual-to-echo
    // energy ratio of echo-only blocks; an error far above what that ratio
    // predicts is the near-end talker, so the step shrinks with it.
    const double thr = razon_ * ey + 1e-10;
    const int64_t n = bloques_;
    const bool doble = n >= kCalentamiento && ee > 2.0 * thr;
    bloques_ = n + 1;
    float mu = 0.1f;
    if (n >= kCalentamiento)
        mu = static_cast<float>(0.1 * std::clamp(thr / (ee + 1e-10), 0.01, 1.0));
    if (doble)
        razon_ = std::min(1.003 * razon_, 1.0);
    else
        razon_ = std::clamp(0.95 * razon_ + 0.05 * ee / (ey + 1e-10), 1e-5, 1.0);
    doble_habla_ = doble;

    // Normalised error spectrum.
    fft_.transformar(E, false);
    double suma = 0.0;
    for (int32_t k = 0; k < N; ++k) {
        const float x2 = X[k].real() * X[k].real() + X[k].imag() * X[k].imag();
        potencia_[static_cast<size_t>(k)] = 0.9f * potencia_[static_cast<size_t>(k)] + 0.1f * x2;
        suma += potencia_[static_cast<size_t>(k)];
    }
    const float delta = static_cast<float>(0.01 * (suma / N) + 1e-9);
    Complejo* const G = gradiente_.data();
    for (int32_t k = 0; k < N; ++k)
        G[k] = E[k] * (mu / (potencia_[static_cast<size_t>(k)] + delta));

    // Update every partition against the block it multiplies.
    for (int32_t p = 0; p < P; ++p) {
        Complejo* wp = w + static_cast<size_t>(p) * N;
        const Complejo* hp = h + static_cast<size_t>((posicion_ + p) % P) * N;
        for (int32_t k = 0; k < N; ++k) wp[k] += mul_conj(G[k], hp[k]);
    }

    // Keep one partition's impulse response 256 taps long per block, in
    // rotation, so that circular wrap-around cannot build up in it.
    Complejo* const wr = w + static_cast<size_t>(restriccion_) * N;
    fft_.inversa_escalada(wr);
    std::fill(wr + B, wr + N, Complejo{});
    fft_.transformar(wr, false);
    restriccion_ = (restriccion_ + 1) % P;

    // Attenuation estimate, outside double talk once warmed up.
    if (bloques_ > kCalentamiento && !doble) {
        energia_micro_ = 0.98 * energia_micro_ + 0.02 * em;
        energia_error_ = 0.98 * energia_error_ + 0.02 * ee;
        atenuacion_ = static_cast<float>(
            10.0 * std::log10((energia_micro_ + 1e-12) / (energia_error_ + 1e-12)));
    }
}

}  // namespace vn
