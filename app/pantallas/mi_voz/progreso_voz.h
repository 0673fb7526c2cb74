// The figures of the progress card and the totals of its score chart, read
// from the attempt history.
#pragma once

#include <vector>

class Historial;

struct ProgresoVoz {
    static constexpr int kPuntosGrafica = 30;

    int intentos = 0;   // every attempt, any mode and speed
    int canciones = 0;  // distinct songs with an attempt
    int racha = 0;      // best day streak
    int pasadas = 0;    // phrase-practice passes
    // Songs whose best medal is each one (songs without a medal not counted).
    int oro = 0;
    int plata = 0;
    int bronce = 0;
    // Totals of the last 30 counted attempts, oldest first.
    std::vector<int> grafica;

    static ProgresoVoz de(const Historial& historial);
};
