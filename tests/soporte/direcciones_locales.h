// Every test that builds an `Entorno` points the processing and update
// addresses at loopback, so that no test ever reaches the maker's servers
// (the environment's update checker and components read them at once).
#pragma once

#include <QByteArray>
#include <QString>

#include "soporte/servidor_falso.h"

namespace velisto::prueba {

struct DireccionesLocales {
    // `procesado` / `actualizaciones`: addresses to use; by default a
    // loopback port that refuses connections.
    explicit DireccionesLocales(QString procesado = {}, QString actualizaciones = {}) {
        const QString cerrado = ServidorFalso::puertoCerrado();
        qputenv("VELISTO_URL_PROCESADO",
                (procesado.isNull() ? cerrado + QStringLiteral("/procesado.json") : procesado)
                    .toUtf8());
        qputenv("VELISTO_URL_ACTUALIZACIONES",
                (actualizaciones.isNull() ? cerrado + QStringLiteral("/actualizaciones.json")
                                          : actualizaciones)
                    .toUtf8());
    }
    ~DireccionesLocales() {
        qunsetenv("VELISTO_URL_PROCESADO");
        qunsetenv("VELISTO_URL_ACTUALIZACIONES");
    }
};

}  // namespace velisto::prueba
