/*
 * Measures in whole microseconds, reading the clock live while running and returning the stored
 * value once stopped; a second parar changes nothing.
 */
#include "juegos/cronometro.h"

void CronometroReal::iniciar() {
    reloj_.start();
    enMarcha_ = true;
    parado_ = std::chrono::microseconds(0);
}

void CronometroReal::parar() {
    if (!enMarcha_) return;
    parado_ = std::chrono::microseconds(reloj_.nsecsElapsed() / 1000);
    enMarcha_ = false;
}

std::chrono::microseconds CronometroReal::transcurrido() const {
    if (enMarcha_) return std::chrono::microseconds(reloj_.nsecsElapsed() / 1000);
    return parado_;
}
