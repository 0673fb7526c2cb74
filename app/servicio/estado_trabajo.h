// A job's state as the processing service reports it.
#pragma once

#include <QString>
#include <optional>

#include "comun/archivo_json.h"
#include "comun/errores.h"

struct EstadoTrabajo {
    QString id;
    // "en_cola", "listo", "error"; anything else: running.
    QString estado;
    // The service's message; the failure's text when `estado` is "error".
    QString mensaje;
    // "subida", "separacion", "melodia", "letra", "analisis", "empaquetar".
    std::optional<QString> paso;
    // The finished package's id, once "listo".
    std::optional<QString> paquete;
    double progreso = 0;  // 0..1

    // Reads an answer object. A required member missing or a member of the
    // wrong type throws ErrorTipoDatos.
    static EstadoTrabajo json(const Json& j);

    bool terminado() const {
        return estado == QLatin1String("listo") || estado == QLatin1String("error");
    }
    // The readable text of the step (or of the queue) in the interface
    // language.
    QString pasoLegible() const;
};
