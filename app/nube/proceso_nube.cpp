/*
 * Carries one cloud job through a chain of futures: checks and upload, polling, then download and
 * import, with each step started from the callback of the one before. The shared `trabajo_` holds
 * what the job's card shows; the steps write to it first and call `avisar` afterwards. Failures
 * meet in `fallar` and success in `exito`, and both finish through `terminar`, which schedules the
 * object's deletion.
 */
#include "nube/proceso_nube.h"

#include <QPointer>

#include "comun/carpetas.h"
#include "comun/futuro.h"
#include "comun/registro_fallos.h"
#include "l10n/idioma.h"
#include "nube/error_nube.h"
#include "nube/info_nube.h"
#include "nube/nube.h"
#include "nube/trabajo_nube.h"
#include "servicio/error_procesado.h"

namespace {

using futuroHttp::falloTerminado;

// A folder that cannot be removed is only logged, so it does not change the job's outcome.
void borrarCarpeta(const QString& ruta) {
    QString motivo;
    if (!borrarTodo(ruta, &motivo))
        qCWarning(lcVelisto).noquote() << "nube: cannot remove the temporary folder:" << motivo;
}

EstadoTrabajo estadoDe(const TrabajoNube& t) {
    EstadoTrabajo e;
    e.id = t.id;
    e.estado = t.estado;
    e.paso = t.paso;
    e.progreso = t.progreso;
    e.mensaje = t.pasoLegible();
    e.paquete = t.cancion;
    return e;
}

}  // namespace

ProcesoNube::ProcesoNube(std::shared_ptr<Trabajo> trabajo, Datos datos, EntornoNube entorno,
                         QObject* padre)
    : QObject(padre),
      trabajo_(std::move(trabajo)),
      datos_(std::move(datos)),
      entorno_(std::move(entorno)) {}

void ProcesoNube::correr(std::shared_ptr<Trabajo> trabajo, Datos datos, EntornoNube entorno,
                         QObject* padre) {
    // Must be on the heap, because `terminar` ends it with `deleteLater`. That deletion waits for
    // the event loop, so a check failing inside `empezar` still returns here normally.
    auto* p = new ProcesoNube(std::move(trabajo), std::move(datos), std::move(entorno), padre);
    p->empezar();
}

void ProcesoNube::empezar() {
    QFuture<TrabajoNube> f;
    try {
        const auto& t = l10n::tr();
        Nube& nube = *entorno_.nube;
        // None of these checks sends anything; a missing sign-in is our own
        // 401 and signs nobody out.
        if (nube.servidor().isEmpty()) throw ErrorNube(t.faltaDireccionServidor());
        if (!nube.sesion()) throw ErrorNube(t.entraTuCuentaParaProcesar(), 401);
        // None means unreadable audio. The limit itself passes: 900 s is accepted, 900.5 s is
        // refused.
        const std::optional<double> duracion = entorno_.duracion(datos_.archivo);
        if (!duracion) throw ErrorNube(t.noPuedeLeerEseAudio());
        if (*duracion > kDuracionMaxima) throw ErrorNube(t.cancionDuraMas15Minutos());
        // The callback is handed to `nube`, while this object goes with its parent, so it checks
        // `yo` before touching any member.
        QPointer<ProcesoNube> yo(this);
        const auto progreso = [yo](qint64 enviados, qint64 total) {
            if (!yo) return;
            EstadoTrabajo e;
            e.estado = QStringLiteral("subiendo");
            e.paso = QStringLiteral("subida");
            // A total of 0 gives progress 0 instead of a division by zero; 25 of 100 bytes gives
            // 0.25.
            e.progreso = total > 0 ? static_cast<double>(enviados) / static_cast<double>(total) : 0;
            yo->trabajo_->estado = e;
            yo->trabajo_->textoEstado.reset();
            vigilar("nube: avisar", [&] { yo->entorno_.avisar(); });
        };
        f = nube.enviar(datos_.archivo, datos_.artista, datos_.idioma, progreso, *duracion,
                        datos_.titulo);
    } catch (...) {
        return fallar(std::current_exception());
    }
    futuro::alTerminar(f, this, [this](QFuture<TrabajoNube> hecho) {
        // Checked before `result()`, which would rethrow the failure out of this callback.
        if (auto e = falloTerminado(hecho)) return fallar(e);
        seguir(hecho.result().id);
    });
}

void ProcesoNube::seguir(const QString& id) {
    QFuture<TrabajoNube> f = entorno_.nube->seguir(id, this, [this](const TrabajoNube& t) {
        trabajo_->estado = estadoDe(t);
        trabajo_->textoEstado = t.pasoLegible();
        vigilar("nube: avisar", [&] { entorno_.avisar(); });
    });
    futuro::alTerminar(f, this, [this](QFuture<TrabajoNube> hecho) {
        if (auto e = falloTerminado(hecho)) return fallar(e);
        const TrabajoNube ultimo = hecho.result();
        // A job that ended badly still completes the polling future normally, so the last state
        // decides; its readable step becomes the error text.
        if (ultimo.estado != QLatin1String("listo"))
            return fallar(std::make_exception_ptr(ErrorNube(ultimo.pasoLegible())));
        bajarEImportar(ultimo);
    });
}

void ProcesoNube::bajarEImportar(const TrabajoNube& ultimo) {
    // Removed by us, without following links, whatever happens next.
    QString carpeta;
    try {
        carpeta = crearCarpetaTemporal();
    } catch (...) {
        return fallar(std::current_exception());
    }
    QPointer<ProcesoNube> yo(this);
    // Bound to `nube` rather than to this object, so the folder is removed even when the job
    // object went away during the download.
    futuro::alTerminar(entorno_.nube->descargar(ultimo.id, carpeta), entorno_.nube,
                       [yo, carpeta, id = ultimo.id](QFuture<Descarga> hecho) {
                           if (!yo) return borrarCarpeta(carpeta);
                           std::exception_ptr fallo = falloTerminado(hecho);
                           if (!fallo) {
                               // Exceptions are kept in `fallo` instead of leaving the callback,
                               // so the folder is deleted on both paths, and only after the import
                               // has read the package.
                               try {
                                   Cancion c = yo->entorno_.importar(hecho.result().ruta);
                                   c.renombrar(yo->datos_.titulo, yo->datos_.artista);
                                   InfoNube{id}.guardar(c);
                               } catch (...) {
                                   fallo = std::current_exception();
                               }
                           }
                           borrarCarpeta(carpeta);
                           if (fallo) return yo->fallar(fallo);
                           yo->exito();
                       });
}

void ProcesoNube::exito() {
    // Taken off before `terminar` announces the change, so the list no longer holds the job by
    // then.
    vigilar("nube: quitar", [&] { entorno_.quitar(trabajo_); });
    terminar();
}

// The message of an ErrorNube is shown as it is; other exceptions are wrapped in a general error
// text. The job is not taken off the list.
void ProcesoNube::fallar(std::exception_ptr fallo) {
    try {
        std::rethrow_exception(fallo);
    } catch (const ErrorNube& e) {
        trabajo_->error = e.mensaje();
    } catch (...) {
        trabajo_->error = l10n::tr().error_3(textoFallo(fallo));
    }
    terminar();
}

void ProcesoNube::terminar() {
    vigilar("nube: avisar", [&] { entorno_.avisar(); });
    // Deferred because callers further up the stack are still running inside this object.
    deleteLater();
}
