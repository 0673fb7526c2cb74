/*
 * Computes a discrete Fourier transform by decimation in time. The constructor prepares an index
 * permutation and the roots of unity; transformar reorders the data with the first, then combines
 * it with the second in passes of doubling block length. The transforms only read these tables, so
 * calls on separate buffers may overlap.
 */
#include "dsp/fft.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace vn {

namespace {

// Plain f32 complex product; std::complex's operator* takes a slow path
// for NaN/inf recovery that the canceller does not need.
inline Complejo multiplicar(Complejo a, Complejo b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace

TransformadaRapida::TransformadaRapida(int32_t n) : longitud_(n) {
    if (n < 2 || (n & (n - 1)) != 0) throw std::invalid_argument("FFT length not a power of two");
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    invertido_.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        int32_t r = 0;
        // Mirrors the low bits of i: with n = 8, i = 3 (011) gives r = 6 (110).
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        invertido_[static_cast<size_t>(i)] = r;
    }
    giros_.resize(static_cast<size_t>(n / 2));
    const double pi = std::acos(-1.0);
    for (int32_t j = 0; j < n / 2; ++j) {
        const double a = -2.0 * pi * j / n;
        giros_[static_cast<size_t>(j)] = {static_cast<float>(std::cos(a)),
                                          static_cast<float>(std::sin(a))};
    }
}

void TransformadaRapida::transformar(Complejo* x, bool inversa) const {
    const int32_t n = longitud_;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = invertido_[static_cast<size_t>(i)];
        // The permutation is its own inverse, so swapping without this test would exchange each
        // pair twice and undo it.
        if (i < j) std::swap(x[i], x[j]);
    }
    for (int32_t c = 2; c <= n; c <<= 1) {
        const int32_t mitad = c / 2;
        // Stride that lets one table serve each block length: with n = 8 and c = 4, k = 1 reads
        // giros_[2], which is exp(-2πi/4).
        const int32_t paso = n / c;
        for (int32_t bloque = 0; bloque < n; bloque += c) {
            for (int32_t k = 0; k < mitad; ++k) {
                Complejo w = giros_[static_cast<size_t>(k * paso)];
                if (inversa) w = {w.real(), -w.imag()};
                const Complejo t = multiplicar(w, x[bloque + k + mitad]);
                const Complejo u = x[bloque + k];
                x[bloque + k + mitad] = u - t;
                x[bloque + k] = u + t;
            }
        }
    }
}

void TransformadaRapida::inversa_escalada(Complejo* x) const {
    transformar(x, true);
    const float escala = 1.0f / static_cast<float>(longitud_);
    for (int32_t i = 0; i < longitud_; ++i) x[i] *= escala;
}

}  // namespace vn
