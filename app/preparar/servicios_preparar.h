// What the processing set-up screen needs of the rest of the application:
// the local processing service (its state with the graphics card, the AI
// models' state and download, and stopping it), the processing jobs (whether
// one is running) and the pending updates (a processing program on offer,
// and dropping it once installed).
//
// The environment holds one (`Entorno::serviciosPreparar`). This base answers
// as a build without those features: no service (the screen then leaves the
// models step unexamined), no jobs, no updates. The local processing and the
// update checker override what they provide; tests script it.
//
// UI thread only.
#pragma once

#include <QFuture>
#include <optional>
#include <stdexcept>

#include "comun/archivo_json.h"
#include "preparar/manifiesto.h"

class ServiciosPreparar {
  public:
    virtual ~ServiciosPreparar() = default;

    // Whether a local processing service can be reached at all.
    virtual bool conServicio() const { return false; }
    // The running service's state (member "gpu": the graphics card's name or
    // null), starting the service when needed. Fails with the service's
    // typed error.
    virtual QFuture<Json> estado() { return sinServicio(); }
    // The models' state: "listo", "descargando", "bytes", "total", "error".
    virtual QFuture<Json> modelosEstado() { return sinServicio(); }
    // Asks the service to download the models; answers the models' state.
    virtual QFuture<Json> modelosDescargar() { return sinServicio(); }
    // Stops the running service (before a program installation).
    virtual QFuture<void> parar() { return QtFuture::makeReadyFuture(); }

    // Some processing job is running (has no error).
    virtual bool hayTrabajoEnMarcha() const { return false; }

    // The processing program's manifest among the pending updates, if any.
    virtual std::optional<Manifiesto> manifiestoOfrecido() const { return std::nullopt; }
    // After a successful program installation: the pending updates keep only
    // the application's entry, and the environment's listeners hear of it.
    virtual void soltarManifiesto() {}

  private:
    static QFuture<Json> sinServicio() {
        QPromise<Json> p;
        p.start();
        p.setException(std::make_exception_ptr(std::logic_error("no processing service")));
        p.finish();
        return p.future();
    }
};
