// A snapshot of a cloud job as the service reports it.
#pragma once

#include <QString>
#include <optional>

#include "comun/archivo_json.h"

struct TrabajoNube {
    QString id;
    // "esperando_subida", "en_cola", "listo", "error", "borrado"; anything
    // else: being processed.
    QString estado;
    std::optional<QString> paso;
    double progreso = 0;  // 0..1
    std::optional<QString> cancion;
    bool reutilizada = false;
    std::optional<QString> error;

    // "id" and "estado" required; a present member of another kind raises
    // ErrorTipoDatos (null counts as absent); other keys are ignored.
    static TrabajoNube json(const Json& objeto);

    bool terminado() const {
        return estado == QLatin1String("listo") || estado == QLatin1String("error") ||
               estado == QLatin1String("borrado");
    }
    // The text the job card shows, in the interface language.
    QString pasoLegible() const;
};
