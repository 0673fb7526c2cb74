// Radix-2 complex FFT used by the echo canceller: one fixed length, tables
// built once, transforms in place without allocating.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace vn {

using Complejo = std::complex<float>;

class TransformadaRapida {
  public:
    // Any thread, while configuring: builds the bit-reversal and twiddle
    // tables for `n` points (a power of two, at least 2).
    explicit TransformadaRapida(int32_t n);

    int32_t longitud() const { return longitud_; }

    // Any thread; allocates nothing. In place over longitud() values. The
    // forward transform uses exp(-2πi jk/n); the inverse uses the conjugate
    // twiddles and does not scale.
    void transformar(Complejo* datos, bool inversa) const;

    // The inverse transform followed by multiplication by 1/n, so that
    // forward then inversa_escalada returns the input.
    void inversa_escalada(Complejo* datos) const;

  private:
    int32_t longitud_;
    std::vector<int32_t> invertido_;  // bit-reversed index of every position
    std::vector<Complejo> giros_;     // n/2 twiddles: exp(-2πij/n), made in double
};

}  // namespace vn
