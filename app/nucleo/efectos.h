// The voice effects of one mix export as the take result dialog edits them.
#pragma once

// The controls the dialog offers; every other effect value of an export is
// the core's default. A fresh set is Nucleo::efectosDefecto(), read from the
// core (vn_efectos_defecto), the one place the defaults are written.
struct Efectos {
    double correccion = 0;  // pitch-correction strength, 0..1
    bool nivelador = false;
    double eco = 0;      // echo level
    double reverb = 0;   // reverberation level
    double armonia = 0;  // harmony level, 0..1
    int voces = 0;       // bit 0: a diatonic third above, bit 1: a third below
};
