// The radix-2 transform against a direct DFT, its round trip and its
// textbook identities.
#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using vn::Complejo;
using vn::TransformadaRapida;

namespace {

// Evaluates the defining sum in double precision, n² terms for n bins, so its own rounding stays
// far below the float error being measured. Neither direction is divided by n, so the inverse
// cases expect an unscaled result from transformar.
std::vector<std::complex<double>> dftDirecta(const std::vector<Complejo>& x, bool inversa) {
    const size_t n = x.size();
    const double pi = std::acos(-1.0);
    std::vector<std::complex<double>> y(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> s = 0.0;
        for (size_t j = 0; j < n; ++j) {
            // Reducing j·k modulo n keeps the angle under one turn without changing the phase:
            // with n = 8, j = 3, k = 5, 15 becomes 7.
            const double a = (inversa ? 2.0 : -2.0) * pi * static_cast<double>(j * k % n) / n;
            s += std::complex<double>(x[j]) * std::polar(1.0, a);
        }
        y[k] = s;
    }
    return y;
}

std::vector<Complejo> aleatoria(int32_t n, unsigned semilla) {
    std::mt19937 gen(semilla);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Complejo> x(static_cast<size_t>(n));
    // Braces evaluate left to right, so the real part always takes the first draw and a seed gives
    // a repeatable signal.
    for (auto& v : x) v = {u(gen), u(gen)};
    return x;
}

}  // namespace

struct CasoDft {
    int32_t n;
    bool inversa;
};

class FftContraDft : public ::testing::TestWithParam<CasoDft> {};

TEST_P(FftContraDft, CoincideConLaDefinicion) {
    const auto [n, inversa] = GetParam();
    TransformadaRapida fft(n);
    auto x = aleatoria(n, 11u + static_cast<unsigned>(n));
    // The reference has to be taken first, because transformar overwrites x in place.
    const auto esperado = dftDirecta(x, inversa);
    fft.transformar(x.data(), inversa);
    // f32 rounding grows with log2(n) stages; relative to the signal's norm
    // (about sqrt(n) per bin) 1e-5 is a few ulps per stage.
    double peor = 0.0;
    for (int32_t k = 0; k < n; ++k)
        peor = std::max(peor, std::abs(std::complex<double>(x[static_cast<size_t>(k)]) -
                                       esperado[static_cast<size_t>(k)]));
    // The allowance on the worst bin therefore grows with size: about 1.4e-5 for n = 2 and 3.2e-4
    // for n = 1024.
    EXPECT_LT(peor / std::sqrt(static_cast<double>(n)), 1e-5) << "n=" << n;
}

INSTANTIATE_TEST_SUITE_P(Tamanos, FftContraDft,
                         ::testing::Values(CasoDft{2, false}, CasoDft{4, false}, CasoDft{8, true},
                                           CasoDft{16, false}, CasoDft{64, true},
                                           CasoDft{256, false}, CasoDft{512, false},
                                           CasoDft{512, true}, CasoDft{1024, false}));

TEST(Fft, IdaYVueltaDevuelveLaEntrada) {
    for (int32_t n : {2, 32, 512, 4096}) {
        TransformadaRapida fft(n);
        const auto original = aleatoria(n, 3);
        auto x = original;
        fft.transformar(x.data(), false);
        // The 1/n factor comes in here; an unscaled inverse would return the input multiplied by
        // n.
        fft.inversa_escalada(x.data());
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(x[static_cast<size_t>(i)].real(), original[static_cast<size_t>(i)].real(),
                        2e-6f);
            EXPECT_NEAR(x[static_cast<size_t>(i)].imag(), original[static_cast<size_t>(i)].imag(),
                        2e-6f);
        }
    }
}

// Only the j = 0 term is non-zero and its twiddle is 1 in every bin, so each output must be 1 +
// 0i.
TEST(Fft, ImpulsoEnCeroDaTodoUnos) {
    TransformadaRapida fft(512);
    std::vector<Complejo> x(512);
    x[0] = 1.0f;
    fft.transformar(x.data(), false);
    for (const auto& v : x) {
        EXPECT_FLOAT_EQ(v.real(), 1.0f);
        EXPECT_FLOAT_EQ(v.imag(), 0.0f);
    }
}

TEST(Fft, SenoReal_ConcentraEnSusDosBins) {
    // A real cosine of 5 cycles over 512 points lands in bins 5 and 507 with
    // n/2 each: checks the twiddles' sign and the bit reversal together.
    TransformadaRapida fft(512);
    std::vector<Complejo> x(512);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 512; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(std::cos(2 * pi * 5 * i / 512.0));
    fft.transformar(x.data(), false);
    for (int k = 0; k < 512; ++k) {
        const float esperado = (k == 5 || k == 507) ? 256.0f : 0.0f;
        EXPECT_NEAR(std::abs(x[static_cast<size_t>(k)]), esperado, 2e-3f) << "bin " << k;
    }
    // The forward transform uses exp(-i...): a sine would put -i·n/2 in bin 5.
    std::vector<Complejo> s(512);
    for (int i = 0; i < 512; ++i)
        s[static_cast<size_t>(i)] = static_cast<float>(std::sin(2 * pi * 5 * i / 512.0));
    fft.transformar(s.data(), false);
    // The cosine's spectrum is the same in both directions, so only the sine, with opposite signs
    // in bins 5 and 507, shows a reversed exponent.
    EXPECT_NEAR(s[5].imag(), -256.0f, 2e-3f);
    EXPECT_NEAR(s[507].imag(), 256.0f, 2e-3f);
}

TEST(Fft, LongitudQueNoEsPotenciaDeDosSeRechaza) {
    // 384 is 3 · 128, so being even is not enough; 1 is a power of two, yet it is refused as well.
    EXPECT_THROW(TransformadaRapida(384), std::invalid_argument);
    EXPECT_THROW(TransformadaRapida(1), std::invalid_argument);
}
