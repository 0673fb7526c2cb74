// The voice effects of one mix export as the take result dialog edits them.
#pragma once

// The values a fresh set starts with are the core's own defaults. The binding
// passes only the pitch correction, the leveller switch, the echo, reverberation
// and harmony levels and the harmony voices; the other values are sent as the
// fixed initial numbers whatever this record holds.
struct Efectos {
    double correccion = 0;  // pitch-correction strength, 0..1
    double suavizadoMs = 40;
    bool nivelador = true;
    double umbralDb = -18;
    double proporcion = 3;
    double eco = 0;  // echo level
    double ecoMs = 320;
    double ecoRealimentacion = 0.3;
    double reverb = 0.18;  // reverberation level
    double sala = 0.7;
    double amortiguacion = 0.4;
    double armonia = 0;  // harmony level, 0..1
    int voces = 1;       // bit 0: a diatonic third above, bit 1: a third below
};
