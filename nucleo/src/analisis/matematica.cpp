#include "analisis/matematica.h"

#include <cmath>
#include <limits>

namespace vn {

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr double dos_pi = 2.0 * pi;
}  // namespace

double log2_serie(double x) {
    if (x != x) return x;
    if (x <= 0.0) return -std::numeric_limits<double>::infinity();
    if (std::isinf(x)) return x;
    int e = 0;
    const double m = std::frexp(x, &e);      // x = m * 2^e, m in [0.5, 1): exact
    const double u = 2.0 * m;                // [1, 2)
    const double t = (u - 1.0) / (u + 1.0);  // [0, 1/3): the series converges fast
    const double t2 = t * t;
    // ln u = 2 (t + t^3/3 + ... + t^21/21), summed from the smallest term.
    double suma = 0.0;
    for (int k = 21; k >= 1; k -= 2) suma = suma * t2 + 1.0 / k;
    const double ln_u = 2.0 * t * suma;
    return ln_u * 1.4426950408889634 + (e - 1);
}

double seno(double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    x -= dos_pi * std::floor(x / dos_pi + 0.5);  // nearest multiple of 2 pi
    if (x > pi / 2)
        x = pi - x;
    else if (x < -pi / 2)
        x = -pi - x;
    // Taylor series to the x^23/23! term, by Horner from the smallest term:
    // x (1 - x^2/(2*3) (1 - x^2/(4*5) (1 - ...))).
    const double x2 = x * x;
    double s = 1.0;
    for (int k = 22; k >= 2; k -= 2) s = 1.0 - x2 / (k * (k + 1.0)) * s;
    return x * s;
}

double coseno(double x) {
    return seno(x + pi / 2);
}

}  // namespace vn
