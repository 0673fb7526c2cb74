// One pitch register (lowest, middle or highest third of a song's range) of a
// take's result.
#pragma once

struct Registro {
    double cents = 0;    // mean signed error of the counted frames, cents
    double afinado = 0;  // fraction of the counted frames in tune, 0..1
    int cuenta = 0;      // number of counted frames
};
