// The result of one phrase of a take.
#pragma once

struct ResultadoFrase {
    double inicio = 0;  // song seconds
    double fin = 0;     // song seconds
    double valor = 0;   // combined phrase score, 0..1
    int estrellas = 0;  // 0..5
    int puntos = 0;
};
