// The places where screens built elsewhere join the singing screen. The
// root sets them once at start-up; while one is empty the singing screen
// goes on without it (see each).
#pragma once

#include <QString>
#include <functional>
#include <optional>

class EstadoCantar;
class Pantalla;

struct GanchosCantar {
    // Opens the my-voice screen on top of `sobre` (the voice menu's
    // own-voice entry; playback is already paused). Empty: the entry only
    // pauses.
    static inline std::function<void(Pantalla& sobre)> abrirMiVoz;

    // Opens the take result dialog for one recorded take alone (no result,
    // attempt or earlier best) over `sobre`, and answers the file it asks to
    // play (a mix made from the take), or none. Empty: the chosen take is
    // played as it is.
    static inline std::function<void(Pantalla& sobre, const EstadoCantar& estado,
                                     const QString& toma,
                                     std::function<void(std::optional<QString>)> alCerrar)>
        verToma;
};
