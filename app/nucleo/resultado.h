// A take's result: totals, the phrase results read and the three registers.
#pragma once

#include <array>
#include <vector>

#include "nucleo/registro.h"
#include "nucleo/resultado_frase.h"

struct Resultado {
    int total = 0;  // points, 0..10000
    double afinacion = 0;
    double ritmo = 0;
    double notasLargas = 0;
    std::vector<ResultadoFrase> frases;
    std::array<Registro, 3> registros{};  // lowest, middle and highest third
};
