/*
 * Answers the set-up screen's questions from the environment's processing service and job list.
 * The JSON queries share conProcesador(), which waits for the service, makes the request and
 * passes the reply or the failure into one promise. Stopping goes straight to the environment.
 */
#include "servicios_locales.h"

#include <algorithm>

#include "comun/futuro.h"
#include "entorno.h"

// The variable counts as soon as it exists, even with an empty value.
bool ServiciosLocales::conServicio() const {
    return entorno_.componentes().carpetaProcesado().has_value() ||
           qEnvironmentVariableIsSet("VELISTO_DOCKER");
}

template <class F>
QFuture<Json> ServiciosLocales::conProcesador(F pedir) {
    auto promesa = futuro::promesa<Json>();
    futuro::alTerminar(entorno_.procesado(), &entorno_,
                       [this, promesa, pedir](QFuture<std::shared_ptr<Procesador>> hecho) {
                           if (auto fallo = futuro::falloDe(hecho))
                               return futuro::fallar(*promesa, fallo);
                           std::shared_ptr<Procesador> p = hecho.result();
                           // The callback captures `p` so that the service object outlives the
                           // request, which holds no reference of its own here.
                           futuro::alTerminar(pedir(*p), &entorno_, [promesa, p](QFuture<Json> r) {
                               if (auto fallo = futuro::falloDe(r))
                                   return futuro::fallar(*promesa, fallo);
                               // A cancelled future can finish with neither a result nor an
                               // exception. Calling result() on it would have nothing to return,
                               // so it becomes a closed-connection failure.
                               if (r.resultCount() == 0)
                                   return futuro::fallar(
                                       *promesa, std::make_exception_ptr(
                                                     ErrorHttp(FalloHttp::cerrado, "cancelled")));
                               promesa->addResult(r.result());
                               promesa->finish();
                           });
                       });
    return promesa->future();
}

QFuture<Json> ServiciosLocales::estado() {
    return conProcesador([](Procesador& p) { return p.estado(); });
}

QFuture<Json> ServiciosLocales::modelosEstado() {
    return conProcesador([](Procesador& p) { return p.modelosEstado(); });
}

QFuture<Json> ServiciosLocales::modelosDescargar() {
    return conProcesador([](Procesador& p) { return p.modelosDescargar(); });
}

QFuture<void> ServiciosLocales::parar() {
    return entorno_.pararProcesado();
}

bool ServiciosLocales::hayTrabajoEnMarcha() const {
    const auto& t = entorno_.trabajos();
    return std::any_of(t.begin(), t.end(), [](const auto& j) { return j->enMarcha(); });
}
