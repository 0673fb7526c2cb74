/*
 * Draws the pairing code and lengthens the pause each time a run of wrong ones forces a new draw.
 */
#include "comun/codigo_emparejado.h"

#include <QRandomGenerator>
#include <algorithm>

CodigoEmparejado::CodigoEmparejado(std::chrono::milliseconds pausaInicial,
                                   std::chrono::milliseconds pausaMaxima)
    : pausaInicial_(pausaInicial), pausaMaxima_(pausaMaxima), pausa_(pausaInicial) {
    renovar();
}

bool CodigoEmparejado::fallo() {
    if (++fallos_ < maxFallos) return false;
    fallos_ = 0;
    renovar();
    // Set before the doubling: from 30 s with a 100 s ceiling, the pauses run 30, 60, 100, 100.
    pausaHasta_ = QDeadlineTimer(pausa_);
    pausa_ = std::min(pausa_ * 2, pausaMaxima_);
    return true;
}

void CodigoEmparejado::acierto() {
    fallos_ = 0;
    pausa_ = pausaInicial_;
}

void CodigoEmparejado::renovar() {
    codigo_ = QString::number(QRandomGenerator::system()->bounded(1000, 10000));
}
