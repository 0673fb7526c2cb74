// The lifeline detector: it turns on after 1.5 s of lost singing inside the
// melody's notes and off after 1.0 s of continuous in-tune singing.
#pragma once

#include <vector>

#include "nucleo/trama.h"

struct Salvavidas {
    static constexpr double kPerdidoS = 1.5;
    static constexpr double kAfinadoS = 1.0;

    double perdidoDesde = -1;  // start of the current lost run, seconds; -1 for none
    double afinadoDesde = -1;  // start of the current in-tune run, seconds; -1 for none
    bool activo = false;

    // Frames in time order. Frames without an expected note neither lose
    // nor keep a run. Answers `activo`.
    bool alimentar(const std::vector<Trama>& tramas);
    void reiniciar();
};
