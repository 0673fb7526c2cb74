/*
 * Runs a repeating timer that hands the elapsed seconds to a callback. The timer needs two things
 * at once, a request through iniciar() and an active screen; a change of either is settled in
 * actualizar().
 */
#include "comun/ticker.h"

#include "comun/pantalla.h"
#include "comun/registro_fallos.h"

Ticker::Ticker(Pantalla* dueno, Cuadro cuadro)
    : QObject(dueno), dueno_(dueno), cuadro_(std::move(cuadro)) {
    reloj_.setTimerType(Qt::PreciseTimer);
    reloj_.setInterval(16);
    connect(&reloj_, &QTimer::timeout, this,
            [this] { vigilar("ticker", [&] { cuadro_(transcurrido_.elapsed() / 1000.0); }); });
    if (dueno_) connect(dueno_, &Pantalla::activaCambio, this, [this] { actualizar(); });
}

void Ticker::iniciar() {
    // Started once and not reset, so the seconds go on counting through a stop.
    if (!transcurrido_.isValid()) transcurrido_.start();
    pedido_ = true;
    actualizar();
}

void Ticker::detener() {
    pedido_ = false;
    actualizar();
}

void Ticker::actualizar() {
    const bool correr = pedido_ && dueno_ && dueno_->activa();
    if (correr && !reloj_.isActive()) reloj_.start();
    if (!correr && reloj_.isActive()) reloj_.stop();
}
