// A processing job as the library screen shows it: owned by the
// environment's job list from its start until it succeeds or the user closes
// its failed card.
#pragma once

#include <QString>
#include <optional>

#include "servicio/estado_trabajo.h"

// What the user asked to have processed, the same for the local service and
// the cloud: the audio file and the song's title, artist and lyrics
// language as typed (none: not given).
struct PedidoTrabajo {
    QString archivo;
    QString titulo;
    std::optional<QString> artista;
    std::optional<QString> idioma;
};

struct Trabajo {
    QString titulo;                       // as the user typed it
    std::optional<EstadoTrabajo> estado;  // the last reported state
    // The state's text when the job's runner words it itself (a cloud job's
    // snapshot); none: the state's own step text.
    std::optional<QString> textoEstado;
    std::optional<QString> error;  // set once, when the job fails
    bool esperaIdioma = false;     // the lyrics-language question is open

    // A job runs while it has not failed.
    bool enMarcha() const { return !error; }
    // The status line: the failure, the question, the reported step, or
    // "starting the service".
    QString texto() const;
};
