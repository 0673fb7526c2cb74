/*
 * Carries one local job from the audio file to the imported song, as a chain of futures on an
 * object that deletes itself. Once the environment has supplied the service, the audio is uploaded
 * and its job followed; the manifest then decides whether the user is asked for the lyrics
 * language, which adds a second followed job before download and import. The steps share
 * `trabajo_`, whose changes are announced through `entorno_.avisar`, and `procesador_`, which must
 * be set before `subir`. Success and failure both end in `terminar`, after which no further step
 * may be started.
 */
#include "servicio/trabajo_local.h"

#include <QPointer>

#include "comun/carpetas.h"
#include "comun/futuro.h"
#include "comun/registro_fallos.h"
#include "l10n/idioma.h"
#include "servicio/error_procesado.h"
#include "servicio/procesador.h"

namespace {

using futuroHttp::falloTerminado;

void borrarCarpeta(const QString& ruta) {
    QString motivo;
    if (!borrarTodo(ruta, &motivo))
        qCWarning(lcVelisto).noquote() << "trabajo: cannot remove the temporary folder:" << motivo;
}

}  // namespace

void TrabajoLocal::correr(std::shared_ptr<Trabajo> trabajo, Datos datos, EntornoTrabajo entorno,
                          QObject* padre) {
    // No one keeps this pointer: the object lives under `padre` until `terminar` deletes it.
    auto* t = new TrabajoLocal(std::move(trabajo), std::move(datos), std::move(entorno), padre);
    QFuture<std::shared_ptr<Procesador>> f;
    try {
        f = t->entorno_.procesado();
    } catch (...) {
        return t->fallar(std::current_exception());
    }
    futuro::alTerminar(f, t, [t](QFuture<std::shared_ptr<Procesador>> hecho) {
        if (auto fallo = falloTerminado(hecho)) return t->fallar(fallo);
        // The shared pointer keeps the service object alive for as long as this job exists.
        t->procesador_ = hecho.result();
        t->subir();
    });
}

TrabajoLocal::TrabajoLocal(std::shared_ptr<Trabajo> trabajo, Datos datos, EntornoTrabajo entorno,
                           QObject* padre)
    : QObject(padre),
      trabajo_(std::move(trabajo)),
      datos_(std::move(datos)),
      entorno_(std::move(entorno)) {}

void TrabajoLocal::subir() {
    QFuture<EstadoTrabajo> f =
        procesador_->subir(datos_.archivo, datos_.titulo, datos_.artista, datos_.idioma);
    futuro::alTerminar(f, this, [this](QFuture<EstadoTrabajo> hecho) {
        if (auto fallo = falloTerminado(hecho)) return fallar(fallo);
        seguir(hecho.result().id, [this](const EstadoTrabajo& ultimo) {
            if (!ultimo.paquete)
                return fallar(std::make_exception_ptr(
                    ErrorTipoDatos(QStringLiteral("the finished job names no package"))));
            leerManifiesto(*ultimo.paquete);
        });
    });
}

// Serves both the first processing and the redone lyrics. A job that ends in "error" still arrives
// as a successful future, so it is turned into a failure here and `despues` sees only good
// endings.
void TrabajoLocal::seguir(const QString& id, std::function<void(const EstadoTrabajo&)> despues) {
    QFuture<EstadoTrabajo> f = procesador_->seguir(id, this, [this](const EstadoTrabajo& e) {
        trabajo_->estado = e;
        entorno_.avisar();
    });
    futuro::alTerminar(f, this, [this, despues](QFuture<EstadoTrabajo> hecho) {
        if (auto fallo = falloTerminado(hecho)) return fallar(fallo);
        const EstadoTrabajo ultimo = hecho.result();
        if (ultimo.estado == QLatin1String("error"))
            return fallar(std::make_exception_ptr(ErrorProcesado(ultimo.mensaje)));
        despues(ultimo);
    });
}

void TrabajoLocal::leerManifiesto(const QString& paquete) {
    futuro::alTerminar(procesador_->manifest(paquete), this, [this, paquete](QFuture<Json> hecho) {
        if (auto fallo = falloTerminado(hecho)) return fallar(fallo);
        const Json m = hecho.result();
        const auto idioma = m.find("idioma");
        if (idioma == m.end() || !idioma->is_object())
            return fallar(std::make_exception_ptr(
                ErrorTipoDatos(QStringLiteral("the package names no lyrics language"))));
        const auto confirmado = idioma->find("confirmado");
        // A missing or non-boolean value counts as not confirmed: the text "true" still leads to
        // the question.
        const bool seguro =
            confirmado != idioma->end() && confirmado->is_boolean() && confirmado->get<bool>();
        const auto codigo = idioma->find("codigo");
        SlotIdioma pregunta = entorno_.pregunta ? entorno_.pregunta() : SlotIdioma();
        // With nobody to ask, the package is imported as it is. The language code is checked only
        // after this, since only the question needs it.
        if (seguro || !pregunta) return bajarEImportar(paquete);
        if (codigo == idioma->end() || !codigo->is_string())
            return fallar(std::make_exception_ptr(
                ErrorTipoDatos(QStringLiteral("the package's language code is not a text"))));
        preguntar(paquete, QString::fromStdString(codigo->get<std::string>()));
    });
}

void TrabajoLocal::preguntar(const QString& paquete, const QString& codigo) {
    // Set before asking, because the answer may come while `pregunta` is still running and clears
    // it again.
    trabajo_->esperaIdioma = true;
    entorno_.avisar();
    QPointer<TrabajoLocal> yo(this);
    // Shared by all copies of the answer callback: the first answer counts, later ones do nothing.
    // It also tells the catch below that the job has moved on, so a late exception does not fail
    // it.
    auto respondida = std::make_shared<bool>(false);
    RespuestaIdioma respuesta = [yo, respondida, paquete, codigo](std::optional<QString> elegido) {
        if (*respondida || !yo) return;
        *respondida = true;
        yo->trabajo_->esperaIdioma = false;
        // The lyrics are redone whenever the user was asked, also when the
        // detected language was kept.
        const QString idioma = elegido.value_or(codigo);
        QFuture<EstadoTrabajo> f = yo->procesador_->rehacerLetra(paquete, idioma);
        futuro::alTerminar(f, yo, [yo, paquete](QFuture<EstadoTrabajo> hecho) {
            if (auto fallo = falloTerminado(hecho)) return yo->fallar(fallo);
            // The final state is ignored: the package keeps the id already known.
            yo->seguir(hecho.result().id,
                       [yo, paquete](const EstadoTrabajo&) { yo->bajarEImportar(paquete); });
        });
    };
    try {
        SlotIdioma pregunta = entorno_.pregunta();
        pregunta(trabajo_->titulo, codigo, respuesta);
    } catch (...) {
        if (!*respondida) fallar(std::current_exception());
    }
}

void TrabajoLocal::bajarEImportar(const QString& paquete) {
    // Removed by us, without following links, whatever happens next.
    QString carpeta;
    try {
        carpeta = crearCarpetaTemporal();
    } catch (...) {
        return fallar(std::current_exception());
    }
    QFuture<QString> f;
    try {
        f = procesador_->descargar(paquete, carpeta);
    } catch (...) {
        borrarCarpeta(carpeta);
        return fallar(std::current_exception());
    }
    // The folder must go also when this job goes before the download ends.
    QPointer<TrabajoLocal> yo(this);
    // Bound to the service object instead of this job; bound to the job, the callback would be
    // dropped with it and the folder would stay.
    futuro::alTerminar(f, procesador_.get(), [yo, carpeta](QFuture<QString> hecho) {
        if (!yo) return borrarCarpeta(carpeta);
        if (auto fallo = falloTerminado(hecho)) {
            borrarCarpeta(carpeta);
            return yo->fallar(fallo);
        }
        yo->importar(hecho.result(), carpeta);
    });
}

// The downloaded file lies inside `carpeta`, so the folder may go only after the import has read
// it. Both the failing and the normal path remove it.
void TrabajoLocal::importar(const QString& archivo, const QString& carpeta) {
    std::optional<Cancion> cancion;
    try {
        cancion = entorno_.importar(archivo);
    } catch (...) {
        borrarCarpeta(carpeta);
        return fallar(std::current_exception());
    }
    // The song is in the library: a queueing failure must not show it as
    // failed. The upload is retried from its own queue.
    try {
        if (entorno_.encolar) entorno_.encolar(*cancion);
    } catch (const std::exception& e) {
        qCWarning(lcVelisto).noquote() << "trabajo: queueing the upload failed:" << e.what();
    } catch (...) {
        qCWarning(lcVelisto) << "trabajo: queueing the upload failed";
    }
    borrarCarpeta(carpeta);
    exito();
}

void TrabajoLocal::exito() {
    // The job leaves the list before `terminar` notifies, so the refreshed screen no longer shows
    // it.
    vigilar("trabajo: quitar", [&] { entorno_.quitar(trabajo_); });
    terminar();
}

// Unlike `exito`, this leaves the job in the list, where the error text marks it as no longer
// running.
void TrabajoLocal::fallar(std::exception_ptr fallo) {
    trabajo_->esperaIdioma = false;
    trabajo_->error = l10n::tr().error_3(textoFallo(fallo));
    terminar();
}

void TrabajoLocal::terminar() {
    vigilar("trabajo: avisar", [&] { entorno_.avisar(); });
    // Deferred, because callers are often still inside a callback or method of this object.
    deleteLater();
}
