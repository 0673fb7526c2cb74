// The shared library exports exactly the vn_ functions and nothing else.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "soporte/fixtures.h"
#include "velisto_nucleo.h"

using velisto::prueba::salidaDe;

TEST(Exportaciones, SoloFuncionesVn) {
    // For a defined symbol nm prints address, type and name, so the third field is the name.
    const std::string simbolos =
        salidaDe("nm -D --defined-only '" VN_RUTA_BIBLIOTECA "' | awk '{print $3}'");
    ASSERT_FALSE(simbolos.empty());
    std::istringstream lineas(simbolos);
    std::string s;
    int vn = 0;
    while (std::getline(lineas, s)) {
        if (s.empty() || s == "_init" || s == "_fini") continue;
        // Searching back from position 0 can match only a prefix: "vn_crear" gives 0, "x_vn_crear"
        // gives npos.
        EXPECT_EQ(s.rfind("vn_", 0), 0u) << "stray export: " << s;
        ++vn;
    }
    // A list of only _init and _fini would otherwise pass unchecked.
    EXPECT_GE(vn, 1);
}

TEST(Exportaciones, Version) {
    EXPECT_STREQ(vn_version(), "0.1.0");
}
