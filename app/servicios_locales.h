// What the processing set-up screen needs, answered by the environment's
// local processing service and job list. The pending updates stay those of
// the base (none) until the update checker provides them.
#pragma once

#include "preparar/servicios_preparar.h"

class Entorno;

class ServiciosLocales : public ServiciosPreparar {
  public:
    explicit ServiciosLocales(Entorno& entorno) : entorno_(entorno) {}

    // A program is installed, or container mode is asked for.
    bool conServicio() const override;
    QFuture<Json> estado() override;
    QFuture<Json> modelosEstado() override;
    QFuture<Json> modelosDescargar() override;
    QFuture<void> parar() override;
    bool hayTrabajoEnMarcha() const override;

  private:
    // `pedir` on the running service, started when needed.
    template <class F>
    QFuture<Json> conProcesador(F pedir);

    Entorno& entorno_;
};
