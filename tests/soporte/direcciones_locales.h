// Every test that builds an `Entorno` points the processing and update
// addresses at loopback, so that no test ever reaches the maker's servers
// (the environment's update checker and components read them at once).
#pragma once

#include <QByteArray>
#include <QString>

#include "soporte/servidor_falso.h"

namespace velisto::prueba {

struct DireccionesLocales {
    // An address the test has set already (its own fake server) stays;
    // an unset one becomes a loopback port that refuses connections.
    DireccionesLocales() {
        const QString cerrado = ServidorFalso::puertoCerrado();
        if (!qEnvironmentVariableIsSet("VELISTO_URL_PROCESADO"))
            qputenv("VELISTO_URL_PROCESADO",
                    (cerrado + QStringLiteral("/procesado.json")).toUtf8());
        if (!qEnvironmentVariableIsSet("VELISTO_URL_ACTUALIZACIONES"))
            qputenv("VELISTO_URL_ACTUALIZACIONES",
                    (cerrado + QStringLiteral("/actualizaciones.json")).toUtf8());
    }
    ~DireccionesLocales() {
        qunsetenv("VELISTO_URL_PROCESADO");
        qunsetenv("VELISTO_URL_ACTUALIZACIONES");
    }
};

}  // namespace velisto::prueba
