/*
 * Holds at most one translation of the song's lyrics and two switches that decide which parts of
 * it show. `iniciar` takes a cached translation once the lyrics exist. `cambiar` flips a switch at
 * once when it goes off or a translation is held; otherwise it starts a request, whose success
 * fills `trad_` and turns the asked switch on. `extraLinea` answers from memory, and `cambiar`
 * reports its changes through `alCambiar`.
 */
#include "pantallas/cantar/traduccion_cantar.h"

#include <QPointer>

#include "comun/futuro.h"
#include "comun/registro_fallos.h"
#include "l10n/idioma.h"
#include "nube/error_nube.h"
#include "nube/nube.h"
#include "paquete/letra.h"

TraduccionCantar::TraduccionCantar(Cancion cancion, bool nubeActiva, std::function<Nube&()> nube,
                                   QObject* padre)
    : QObject(padre),
      cancion_(std::move(cancion)),
      nubeActiva_(nubeActiva),
      nube_(std::move(nube)) {}

bool TraduccionCantar::puedeTraducir(const Letra& letra) {
    // The first answer sticks for the object's life, so it must be asked with the loaded lyrics.
    if (!puedeTraducir_) puedeTraducir_ = nubeActiva_ && Traduccion::disponible(cancion_, letra);
    return *puedeTraducir_;
}

void TraduccionCantar::iniciar(const Letra& letra) {
    // Before the song is loaded the lyrics are empty: not the first build.
    if (iniciada_ || letra.lineas.empty()) return;
    iniciada_ = true;
    if (puedeTraducir(letra)) trad_ = Traduccion::guardada(cancion_, letra);
}

void TraduccionCantar::cambiar(bool esPronunciacion, bool encendido, const Letra& letra) {
    bool& interruptor = esPronunciacion ? verPronunciacion_ : verTraduccion_;
    if (!encendido || trad_) {
        // A translation already loaded serves both switches.
        interruptor = encendido;
        return avisar();
    }
    // One request serves both switches, and the one that started it is the one turned on at the
    // end.
    if (traduciendo_) return;
    traduciendo_ = true;
    avisar();
    QPointer<TraduccionCantar> yo(this);
    Nube& nube = nube_();
    // Bound to the client: the request completes (and caches) whether or
    // not this screen is still there.
    futuro::alTerminar(
        Traduccion::obtener(nube, cancion_, letra), &nube,
        [yo, esPronunciacion](QFuture<Traduccion> hecho) {
            // Null once this object is gone, which the binding to the client allows.
            if (!yo) return;
            std::optional<QString> mensaje;
            try {
                // `result()` rethrows a failed request's exception, so a failure leaves both the
                // translation and the switch untouched.
                yo->trad_ = hecho.result();
                (esPronunciacion ? yo->verPronunciacion_ : yo->verTraduccion_) = true;
                mensaje = l10n::tr().traduccionAutomaticaPuedeTenerErrores();
            } catch (const ErrorNube& e) {
                mensaje = e.mensaje();
            } catch (const std::exception& e) {
                // A malformed reply or an unwritable cache: no notice.
                qCWarning(lcVelisto).noquote() << "cantar: translation failed:" << e.what();
            } catch (...) {
            }
            // Cleared before the callbacks, so a view redrawing from them sees no request running.
            yo->traduciendo_ = false;
            if (mensaje && yo->aviso) vigilar("cantar: aviso", [&] { yo->aviso(*mensaje); });
            yo->avisar();
        });
}

QStringList TraduccionCantar::extraLinea(int indice) const {
    QStringList extras;
    // No translation or an index outside its lines gives an empty list.
    if (!trad_ || indice < 0 || static_cast<size_t>(indice) >= trad_->lineas.size()) return extras;
    const LineaTraducida& l = trad_->lineas[static_cast<size_t>(indice)];
    if (verPronunciacion_ && l.p) extras.push_back(*l.p);
    if (verTraduccion_ && l.t) extras.push_back(*l.t);
    return extras;
}

void TraduccionCantar::avisar() {
    if (alCambiar) vigilar("cantar: traduccion", [&] { alCambiar(); });
}
