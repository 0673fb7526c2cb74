// The singing screen's state and behaviour without any widget: loading the
// song into the engine, takes and the per-frame loop, the lifeline, phrase
// practice and a party turn's orders. The screen (PantallaCantar) holds one
// and paints it; tests drive it with a scripted engine.
//
// UI thread only: every member is read and written on the event loop. The
// state holds no lock. Late steps (a dialog closing, an order arriving after
// the screen went) are skipped once `terminar` ran.
#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "comun/ajustes.h"
#include "nucleo/motor_nucleo.h"
#include "nucleo/resultado.h"
#include "nucleo/trama.h"
#include "pantallas/cantar/turno_cantar.h"
#include "paquete/cancion.h"
#include "paquete/letra.h"
#include "paquete/melodia.h"
#include "practica/logro.h"
#include "practica/modo.h"
#include "practica/salvavidas.h"
#include "practica/tono_ideal.h"

class Historial;

// What the state needs of its surroundings besides the engine and the
// history. The screen fills every member; tests fill what they use (an
// empty function does nothing, answers none or false).
struct EntornoCantar {
    // A transient notice of four seconds (plain text).
    std::function<void(const QString&)> aviso;
    // The view repaints from the state.
    std::function<void()> reconstruir;
    // Runs `paso` right after the current frame (the next event-loop turn);
    // not at all when the screen is gone. Empty: runs it at once.
    std::function<void(std::function<void()>)> despues;
    // Leaves the screen (a pop the navigation stack may refuse).
    std::function<void()> salir;
    // The calibrated latency of the microphone in use; none when not
    // calibrated.
    std::function<std::optional<double>()> latencia;
    // Local time, for take file names. Empty: the system clock.
    std::function<QDateTime()> ahora;
    // The phrase-choice dialog: answers a phrase index or none.
    std::function<void(std::function<void(std::optional<int>)>)> elegirFrase;
};

// What the end of a take hands on (see `alTerminarToma`).
struct FinToma {
    // Outside a party: the take's result restricted to the phrases of the
    // part sung. In a party: the turn's takes joined.
    Resultado resultado;
    // The take's WAV (its sidecar lies beside it); none in a party turn.
    std::optional<QString> ruta;
    // Song seconds at which the take became active and ended.
    double inicio = 0;
    double fin = 0;
    // The speed and key the take was sung at: those of its first played
    // block as the core recorded them in the sidecar (the controls may have
    // moved since; such a move is what ended the take).
    double tempo = 1;
    double tono = 0;

    // A party turn's end: the ranking already holds a scored turn.
    bool enFiesta = false;
    QString nombre;         // the singer
    bool puntuado = false;  // some phrase scored above 0
    int puesto = 0;         // place in the ranking, 0 when not scored
};

class EstadoCantar {
  public:
    // Seconds of frames kept around the position for the pitch guide.
    static constexpr double kVentanaAtrasS = 4.0;
    static constexpr double kVentanaDelanteS = 1.0;

    // `motor`, `historial` and `ajustes` outlive the state (the settings are
    // read where they are used: the voice level, difficulty and lifeline at
    // construction, headphones and monitoring at each load, the voice
    // profile at each practice pass). `turno` is given only for a party turn
    // (not owned; outlives the state). `expertoPermitido` is the edition's
    // expert-difficulty switch: without it a stored 2 is used as 1.
    EstadoCantar(Cancion cancion, MotorNucleo& motor, Historial& historial, const Ajustes& ajustes,
                 EntornoCantar entorno, TurnoCantar* turno = nullptr, bool expertoPermitido = true);
    ~EstadoCantar();
    EstadoCantar(const EstadoCantar&) = delete;
    EstadoCantar& operator=(const EstadoCantar&) = delete;

    // The end of a take outside practice, scheduled for right after the frame
    // in which `tick` saw it. Outside a party: the attempt, achievements and
    // the result dialog are the filler's (nothing is stored without one). In
    // a party the turn is already entered in the ranking and the engine
    // paused; without a filler the screen is left.
    std::function<void(const FinToma&)> alTerminarToma;

    // --- Start and end of the screen ---
    // Subscribes to the party's orders; the screen then runs `cargarCancion`
    // after its first frame.
    void iniciar();
    // Cancels the orders' subscription, stops the take and pauses. Every
    // later step is skipped.
    void terminar();
    bool vigente() const { return vigente_; }

    // Loads the song into the engine; on the first call chooses the key.
    // A failure sets `error` (noPudoAbrirCancion with its message).
    void cargarCancion();

    // --- Takes and the loop ---
    // The sing button: starts a take, or stops the armed or running one.
    void cantar();
    // Once per displayed frame.
    void tick();
    // A party order (ignored once the screen is gone).
    void orden(OrdenTurno orden);
    // Plays a recorded take or mix in place of the song; `cargarCancion`
    // comes back.
    void escuchar(const QString& ruta);
    // Ends a paused party turn on its kept takes (Escape in the party view).
    void terminarTurnoPausado();
    // A seek asked by the screen (the time bar). A running take ends there
    // (the core's rule) with the last position seen while it ran as its end.
    void buscar(double segundos);

    // --- Lifeline and practice ---
    // Per-frame step: the lifeline, then the practice pass.
    void fase2(const std::vector<Trama>& nuevas, bool sonando, double pos);
    // Practises phrase `frase`, or asks which one when none.
    void practicar(std::optional<int> frase);
    void arrancarPasada();
    void finPasada();
    void salirPractica();
    // The phrase's lyrics line, or "Frase n (m:ss)".
    QString textoFrase(int i) const;
    // The practice band's second line.
    QString textoBanda() const;

    // --- End of a take ---
    // Outside a party: restricts the result and hands it on.
    void mostrarResultado(const std::optional<QString>& ruta);
    // A party turn's end: joins the kept takes, enters a scored turn in the
    // ranking, pauses and hands it on. Nothing once skipped.
    void resultadoFiesta();
    // One notice for newly earned achievements (none for an empty list).
    void avisarLogros(const std::vector<Logro>& logros);

    // --- Fixed for the screen's life ---
    const Cancion& cancion() const { return cancion_; }
    MotorNucleo& motor() const { return motor_; }
    Historial& historial() const { return historial_; }
    TurnoCantar* turno() const { return turno_; }
    bool enFiesta() const { return turno_ != nullptr; }

    // --- The state record. The view reads it; the controls change the
    // fields marked "control" (and send what they change to the engine). ---
    Letra letra;                // read by `cargarCancion`
    Melodia melodia;            // read by `cargarCancion`
    double vozOriginal = 0;     // control: level of stem 1, 0..1
    double gVoz = 0;            // gain last sent for stem 1
    int dificultad = 1;         // control: 0..2
    bool salvavidasOn = false;  // control
    // Proposals for the voice menu, made when the melody is read.
    std::optional<TonoIdeal> ideal, tonoGrave, tonoAguda;
    std::vector<Trama> tramas;  // recent frames; `nota` indexes `melodia.notas`
    double pos = 0;
    double duracion = 0;
    bool sonando = false;
    double tono = 0;   // control: whole semitones, -6..6
    double tempo = 1;  // control
    bool tomaPedida = false;
    bool tomaActiva = false;
    std::optional<QString> rutaToma;
    int puntos = 0;
    std::optional<QString> escuchando;
    std::optional<QString> error;
    Modo modo = Modo::solo;          // control
    std::array<QString, 2> nombres;  // control
    Salvavidas salvavidas;
    std::optional<int> frasePractica;
    std::vector<int> pasadas;
    bool cantoEnFrase = false;
    double inicioToma = 0;
    double finToma = 0;
    // Party turn.
    bool arrancada = false;
    bool saltada = false;
    bool tonoListo = false;
    bool turnoPausado = false;          // the host paused the turn
    std::vector<Resultado> tomasTurno;  // takes ended by a pause, each cut to its span

    // --- Pure helpers ---
    // "20240305_071502.wav" for that local time.
    static QString archivoToma(const QDateTime& momento);
    // "05/03/2024 07:15:02" for a take file of that name; any other name
    // (a mix, a clip) is its base name unchanged.
    static QString nombreToma(const QString& ruta);
    // For each note the scorer keeps (confident, finite, long enough, in
    // start order), its index in `notas`.
    static std::vector<int> indicesPuntuador(const std::vector<NotaRef>& notas);

  private:
    // The pending take ran and was closed by the core without any frame
    // seeing it running (its sidecar is there).
    bool tomaCerradaSinVer() const;
    void rehacer();
    void despues(std::function<void()> paso);
    void avisar(const QString& texto);
    void armarTomaTurno();
    void cerrarToma(double pos);

    Cancion cancion_;
    MotorNucleo& motor_;
    Historial& historial_;
    TurnoCantar* turno_;
    EntornoCantar entorno_;
    const Ajustes& ajustes_;
    bool cancionLeida_ = false;
    bool vigente_ = true;
    std::function<void()> cancelarOrdenes_;
    // Kept-note index of the core's frames -> index in `melodia.notas`.
    std::vector<int> mapaNotas_;
    // The take ended by a pause (a party turn keeps it and goes on).
    bool tomaCortada_ = false;
    // `seguir` came before the cut take's end was seen: arm at that end.
    bool armarAlFin_ = false;
    // The turn's end has begun: no take is armed any more.
    bool finTurno_ = false;
    // A pass's seek was sent and the engine may still report the old
    // position: the pass's end is not checked until the position moved.
    bool pasadaBuscada_ = false;
    double posAntesBusqueda_ = 0;
    double objetivoBusqueda_ = 0;
    // The running take was ended by the screen's own seek; its end is the
    // last position seen while it ran.
    bool busquedaPropia_ = false;
    double posTomaVista_ = 0;
    // The speed and key sent when the take was armed: its figures when the
    // core left no sidecar.
    double tempoArmado_ = 1;
    double tonoArmado_ = 0;
};
