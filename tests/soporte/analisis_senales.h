// Helpers shared by the tests of the pitch tracker and the scorer: fixture
// audio read back as float samples, and pitch conversions.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "archivos/wav.h"
#include "soporte/fixtures.h"

namespace velisto::prueba {

// Reads a fixture WAV (mono or mixed to mono) with the core's reader, and
// checks its rate and length against `sox --i`; empty samples and rate 0
// when it cannot be read.
inline vn::SenalWav leerFixture(const std::string& ruta) {
    vn::SenalWav s;
    if (ruta.empty() || !vn::leer_wav(ruta, s)) {
        ADD_FAILURE() << "fixture not readable: " << ruta;
        return {};
    }
    const std::string info = salidaDe("sox --i -r '" + ruta + "' && sox --i -s '" + ruta + "'");
    EXPECT_EQ(info, std::to_string(s.tasa) + "\n" + std::to_string(s.muestras.size()) + "\n")
        << ruta;
    return s;
}

inline double midiDeHz(double hz) {
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}
inline double hzDeMidi(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

}  // namespace velisto::prueba
