// The core's own log2, sine and cosine against the platform's.
#include "analisis/matematica.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Matematica, Log2ComoLaBiblioteca) {
    for (double x : {1e-12, 0.001, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0, 440.0 / 261.0, 60.0 / 440.0,
                     1100.0 / 440.0, 1e6, 123456.789}) {
        // The series stops at t^21/21 (t < 1/3), about 1e-12 short.
        EXPECT_NEAR(vn::log2_serie(x), std::log2(x), 2e-12) << x;
    }
    EXPECT_EQ(vn::log2_serie(1.0), 0.0);
    EXPECT_EQ(vn::log2_serie(8.0), 3.0);
    EXPECT_TRUE(std::isinf(vn::log2_serie(0.0)) && vn::log2_serie(0.0) < 0);
    EXPECT_TRUE(std::isinf(vn::log2_serie(-2.0)));
    EXPECT_TRUE(std::isnan(vn::log2_serie(NAN)));
}

TEST(Matematica, SenoYCosenoComoLaBiblioteca) {
    for (int i = -2000; i <= 2000; ++i) {
        const double x = i * 0.0173;  // about -35..35 rad, crossing every quadrant
        // Reducing by 2 pi costs about one ulp of x.
        const double tol = 4e-16 * (4.0 + std::fabs(x));
        EXPECT_NEAR(vn::seno(x), std::sin(x), tol) << x;
        EXPECT_NEAR(vn::coseno(x), std::cos(x), tol) << x;
    }
    EXPECT_NEAR(vn::seno(1e4), std::sin(1e4), 1e-11);
    EXPECT_TRUE(std::isnan(vn::seno(INFINITY)));
    EXPECT_TRUE(std::isnan(vn::coseno(NAN)));
}
