// Renders a recorded take with voice effects over the song's stems into a
// stereo WAV mix, off the user-interface thread.
#pragma once

#include <QFuture>
#include <QString>
#include <optional>
#include <vector>

#include "nucleo/efectos.h"
#include "paquete/melodia.h"

class Cancion;

// Everything one render needs, held by value: the worker gets its own copy
// and shares nothing with the dialog that asked for it.
struct PedidoMezcla {
    Efectos efectos;
    std::vector<NotaRef> notas;
    // Accompaniment, lead voice, backing vocals; none for an absent stem.
    std::vector<std::optional<QString>> pistas;
    std::vector<double> ganancias;  // one per stem
    QString toma;
    QString salida;
    double inicio = 0;  // song seconds at the take's start
    double tempo = 1;
    double transposicion = 0;  // semitones

    // The request for the take at `toma` of `cancion`: its sidecar's start,
    // speed and key (DatosToma::leer; throws ErrorTipoDatos), the song's
    // stems with the gains 1, `vozOriginal` and 1 (an absent backing-vocals
    // stem keeps its gain of 1).
    static PedidoMezcla de(const Cancion& cancion, const std::vector<NotaRef>& notas,
                           const Efectos& efectos, const QString& toma, const QString& salida,
                           double vozOriginal);
};

// Threads: `exportar`, `pendientes` and `copiar` run on the user-interface
// thread; `correr` runs on a worker of the global thread pool.
//
// One render per output file at a time: a render of a file that another
// render is still writing (a dialog closed mid-render, then opened again)
// waits for it. Each render writes a temporary file beside its output and
// renames it over the output once the core has finished, so a mix that is
// played or copied is never half-written, and a failed render leaves the
// previous mix as it was.
class ExportadorMezcla {
  public:
    // The mix and the clip of the take at `toma`: the path without its last
    // four characters followed by "_mezcla.wav" or "_clip.wav".
    static QString rutaMezcla(const QString& toma);
    static QString rutaClip(const QString& toma);

    // Starts the render on a worker (QtConcurrent::run). The future never
    // carries an exception: it gives none on success, else the failure's
    // text (the core's last-error text of that worker, or a file error). It
    // finishes on the user-interface thread's event loop.
    static QFuture<std::optional<QString>> exportar(PedidoMezcla pedido);

    // Worker thread: the render itself, through the binding's engine-free
    // export, which binds the core's library for this thread.
    static std::optional<QString> correr(const PedidoMezcla& pedido);

    // Finishes once every render started so far has finished; the
    // shut-down waits for it before the engine and the core library go.
    static QFuture<void> pendientes();

    // Copies `origen` to `destino` through a temporary file beside it that
    // is renamed over `destino` once complete, so a failed copy never
    // leaves a cut file under the chosen name. Throws ErrorArchivo.
    static void copiar(const QString& origen, const QString& destino);
};
