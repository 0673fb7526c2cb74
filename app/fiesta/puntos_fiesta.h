// One entry of the night's ranking: one scored turn.
#pragma once

#include <QString>

struct PuntosFiesta {
    QString nombre;
    QString titulo;
    int total = 0;  // points of the take, 0 to 10000
};
