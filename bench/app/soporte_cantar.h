// The frame loop the singing screen's benchmarks share. Header only, like
// soporte_bancos.h.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <vector>

#include "pantallas/cantar/estado_cantar.h"
#include "soporte/motor_guion.h"
#include "soporte_bancos.h"

namespace velisto::banco {

// One displayed frame per iteration while the song plays from 10 s to 140 s
// (and round again): about 1/60 s of the singer's frames reach the scripted
// engine, then the state's tick and the event rounds that repaint what it
// changed are timed. Reports the median and the 99th percentile in ms.
inline void medirCuadrosCantar(benchmark::State& estado, EstadoCantar& e, MotorGuion& motor) {
    std::vector<double> ms;
    double pos = 10;
    for (auto _ : estado) {
        std::vector<Trama> nuevas;
        for (int i = 0; i < 2; ++i)
            nuevas.push_back(Trama{pos + i * 0.008, 60 + 3 * std::sin(pos), true,
                                   (int(pos) % 2) == 0, int(pos / 0.5)});
        motor.tramas.push_back(std::move(nuevas));
        motor.pos = pos;
        QElapsedTimer reloj;
        reloj.start();
        e.tick();
        QApplication::processEvents();
        ms.push_back(reloj.nsecsElapsed() / 1e6);
        pos += 1.0 / 60;
        if (pos > 140) pos = 10;
    }
    informarMs(estado, ms);
}

}  // namespace velisto::banco
