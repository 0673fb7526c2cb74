// The application environment: the one hub through which every screen reaches
// the settings, the song library, the native engine, the history and the
// services, and the scope above the view tree through which screens find it.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "comun/ajustes.h"
#include "comun/pantalla.h"
#include "nube/nube.h"
#include "nube/subida_temas.h"
#include "nucleo/nucleo.h"
#include "paquete/biblioteca.h"
#include "practica/historial.h"
#include "preparar/actualizaciones.h"
#include "preparar/componentes.h"
#include "preparar/servicios_preparar.h"
#include "servicio/procesador.h"
#include "servicio/trabajo.h"
#include "servicio/trabajo_local.h"
#include "tele/servidor_tele.h"

// What the environment needs of the phone-microphone receiver, which the
// settings screen makes with the engine and hands over: whether a phone is
// connected (the latency then follows the network microphone), a way to stop
// it before the engine goes, and a signal on every change of its state.
class ReceptorRemoto : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual bool conectado() const = 0;
    // What the settings screen's card shows: whether it listens, the code a
    // phone must give, and the connected phone's name.
    virtual bool escuchando() const { return false; }
    virtual QString codigo() const { return {}; }
    virtual std::optional<QString> nombreMovil() const { return std::nullopt; }
    // Starts listening; nothing when it does. The future fails with the
    // socket's error when the port cannot be opened.
    virtual QFuture<void> abrir() { return QtFuture::makeReadyFuture(); }
    // Closes the phone's connection and the receiver's sockets and switches
    // the engine's external microphone off. May fail (an exception thrown, or
    // carried by the future).
    virtual QFuture<void> cerrar() = 0;
  Q_SIGNALS:
    void cambiado();
};

// Switches that the product never sets.
struct OpcionesEntorno {
    // The engine on the core's null audio back end: tests only, so that they
    // run without a sound card.
    bool audioNulo = false;
    // The TV library server's ports and pauses (tests give their own).
    OpcionesTele tele = {};
    // The processing service's port and time limits (tests shorten them).
    OpcionesProcesador procesado = {};
    // The cloud client's time limits (tests shorten them).
    OpcionesNube nube = {};
};

// One per process, on the user-interface thread. Fields are made on first use
// and kept until the process ends. Every change a screen must see is announced
// with `cambiado`; listeners run synchronously inside `avisar`.
class Entorno : public QObject {
    Q_OBJECT
  public:
    // Makes the song library of the data folder (which creates its folders
    // and empties the trash) and the processing-program components. Throws
    // ErrorArchivo when the library folder cannot be made.
    explicit Entorno(OpcionesEntorno opciones = {}, QObject* padre = nullptr);
    ~Entorno() override;

    Biblioteca& biblioteca() { return biblioteca_; }
    Componentes& componentes() { return componentes_; }
    // What the processing set-up screen needs of the service, the jobs and
    // the pending updates (never null; a base without those features until a
    // feature puts its own).
    ServiciosPreparar& serviciosPreparar() { return *serviciosPreparar_; }
    void ponerServiciosPreparar(std::unique_ptr<ServiciosPreparar> s) {
        serviciosPreparar_ = std::move(s);
    }
    // The data folder: the library's root, where every stored file lives.
    const QString& carpetaDatos() const { return biblioteca_.carpeta(); }

    // The update checker, made with the components.
    Actualizaciones& actualizaciones() { return *actualizaciones_; }
    // The last successful check's news (none before one).
    const std::optional<Novedades>& novedades() const { return novedades_; }
    // Replaces the pending news and announces.
    void ponerNovedades(std::optional<Novedades> n);
    // Runs a check, stores its news and announces. An automatic check
    // (`manual` false) swallows its failure (none, news unchanged); a manual
    // one passes it on.
    QFuture<std::optional<Novedades>> comprobarActualizaciones(bool manual = false);
    // The pending news without the version the user skipped ("omitida").
    std::optional<Novedades> avisos();
    // Starts the installer detached, closes the environment and ends the
    // process with code 0 (through `salirDelProceso`). An installer that
    // cannot start throws ErrorArchivo and nothing is closed.
    void instalarActualizacion(const QString& archivo);
    // Ends the process; tests replace it. Default: the event loop exits.
    std::function<void(int)> salirDelProceso;

    // The background song upload queue, made at the first call (with the
    // build's collection-service address).
    SubidaTemas& subidas();
    // One pass of the queue, not awaited; nothing after the shut-down.
    void pasadaSubidas();

    // Start-up: after `actualizaciones` the automatic update check, after
    // `subida` one pass of the upload queue; one-shot timers of the
    // environment, ignored once it closes.
    void programarArranque(std::chrono::milliseconds actualizaciones = std::chrono::seconds(3),
                           std::chrono::milliseconds subida = std::chrono::seconds(20));

    // The settings record, read from ajustes.json at the first call (never
    // fails: defaults when missing or unreadable; an unreadable file is told
    // to the user with `avisarUsuario`). Changed in place; saved with
    // `guardarAjustes`.
    Ajustes& ajustes();
    // Writes ajustes.json, then announces. A failed write throws ErrorArchivo
    // and announces nothing.
    void guardarAjustes();

    // The one native engine, made at the first call (48000 Hz, formant
    // preservation on). A creation failure throws ErrorNucleo and the next
    // call tries again. After `cerrar` it answers an engine-less binding and
    // makes nothing.
    Nucleo& nucleo();
    bool nucleoCreado() const { return nucleo_ != nullptr; }
    // The core's own text when the engine, once made, could not open the
    // audio device as asked (no output at all, or output without a
    // microphone); none when it could. Screens that need sound show it.
    const std::optional<QString>& avisoAudio() const { return avisoAudio_; }

    // The attempt history of the data folder, opened at the first call. A
    // file read only in part, and every write of it that fails, are told to
    // the user with `avisarUsuario`.
    Historial& historial();

    // The calibrated round-trip latency of the microphone in use: the
    // network microphone's while a phone is connected, else the device's.
    // None when that microphone has not been calibrated.
    std::optional<double> latencia();
    // Stores into the setting of the microphone in use; does not save.
    void fijarLatencia(std::optional<double> segundos);
    // A phone is connected to the receiver.
    bool microPorRed() const;
    // Cloud mode: VELISTO_USAR_NUBE is "1" (read at each call).
    static bool usaNube();
    // The cloud client, made at the first call with VELISTO_SERVIDOR ("" when
    // unset) and the data folder; it lives until the process ends.
    Nube& nube();

    // The phone-microphone receiver, once the settings screen has made it.
    ReceptorRemoto* receptor() const { return receptor_.get(); }
    // Takes ownership; its changes are announced as the environment's. There
    // is one receiver per process: a second one is refused (std::logic_error).
    void ponerReceptor(std::unique_ptr<ReceptorRemoto> receptor);

    // The TV library server, once `servirTele(true)` has made it.
    ServidorTele* tele() const { return tele_.get(); }
    // Switches TV serving on or off, then stores the setting `servir_tele`
    // (which announces). A failure to start comes first: the setting keeps
    // its old value, and the server object made stays.
    QFuture<void> servirTele(bool activo);
    // Start-up: when the setting is on and cloud mode is off, starts TV
    // serving in the background; a failure is logged, nothing is shown.
    void arrancarTele();

    // The library's songs, read from disk (ErrorArchivo when the folder
    // cannot be listed).
    std::vector<Cancion> canciones() const;
    // Pauses and closes the three stems so their files can be moved; does
    // nothing (and makes no engine) when the engine was never made.
    void soltarPistas();
    // Releases the stems, moves the song to the trash, then announces. A
    // failed move throws ErrorArchivo and announces nothing.
    void borrarCancion(const Cancion& cancion);

    // The local processing service. `procesado` answers the running service
    // for every caller: it makes the supervisor on first use and starts it
    // once; callers during a start share it. A failed start is forgotten (the
    // supervisor and its key stay) so that the next call starts again.
    std::shared_ptr<Procesador> procesador() const { return procesador_; }
    // The start under way or done, if any.
    const std::optional<QFuture<void>>& arranque() const { return arranque_; }
    QFuture<std::shared_ptr<Procesador>> procesado();
    // Stops the service and forgets the supervisor: the next use makes a new
    // one (new key, program folder looked up again). Never fails.
    QFuture<void> pararProcesado();
    // VELISTO_MODELOS when set, else "modelos" in the local folder.
    QString carpetaModelos() const;

    // The processing jobs, running and failed, in the order they started.
    const std::vector<std::shared_ptr<Trabajo>>& trabajos() const { return trabajos_; }
    // Starts a job for an audio file; never fails (a failure stays in the
    // job). The caller does not wait for it.
    void procesar(const QString& archivo, const QString& titulo,
                  const std::optional<QString>& artista, const std::optional<QString>& idioma);
    void quitarTrabajo(const std::shared_ptr<Trabajo>& trabajo);
    // The lyrics-language question, filled by the library screen.
    SlotIdioma preguntarIdioma;
    // Cloud mode's job flow, which takes a job over once it is in the list;
    // while empty, jobs run on the local service in either mode.
    std::function<void(std::shared_ptr<Trabajo>, TrabajoLocal::Datos)> procesarEnNube;
    // Queues a song made by a local job for the background upload (the
    // upload queue's `encolar`, set by the constructor; tests replace it).
    std::function<void(const Cancion&)> encolarSubida;

    // Announces a change to every listener.
    void avisar();

    // Something the user must learn that no screen of its own shows (the
    // settings or the history could not be read, a history write failed):
    // kept until the root view takes it to show, and announced with
    // `avisoUsuario`. `texto` is called when the notice is taken, so that it
    // speaks the interface language of that moment.
    void avisarUsuario(std::function<QString()> texto);
    // The notices waiting, in the order told; each is handed out once.
    std::vector<QString> tomarAvisos();

    // Work that must end before the engine and the core library go (a mix
    // still rendering on a worker): the shut-down calls every `espera`
    // registered and waits for all the futures they answer.
    void esperarAlCerrar(std::function<QFuture<void>()> espera);

    // Shut-down. Announces `cerrando` (screens stop their tickers), closes
    // the upload queue, closes the TV server, stops the processing service and
    // the phone-microphone receiver, ends a processing-program installation
    // under way, waits for the history's pending write and destroys the
    // engine, in that order. Every step runs even when an earlier one fails
    // (the failure is logged), so the window always closes. The future
    // finishes when all steps are done and never carries a failure; a second
    // call answers the same future.
    QFuture<void> cerrar();
    bool cerrado() const { return cerrado_; }

  Q_SIGNALS:
    void cambiado();
    // First step of the shut-down: stop every timer and frame callback that
    // calls the engine.
    void cerrando();
    // A notice for the user is waiting (see `avisarUsuario`).
    void avisoUsuario();

  private:
    struct Paso;
    // Step 2 of `procesar` in cloud mode: the job runs on the cloud service.
    void _procesarNube(std::shared_ptr<Trabajo> trabajo, TrabajoLocal::Datos datos);
    void correrPasos(std::shared_ptr<std::vector<Paso>> pasos, size_t desde);

    OpcionesEntorno opciones_;
    Biblioteca biblioteca_;
    Componentes componentes_;
    std::unique_ptr<ServiciosPreparar> serviciosPreparar_;
    std::unique_ptr<Actualizaciones> actualizaciones_;
    std::optional<Novedades> novedades_;
    std::unique_ptr<SubidaTemas> subidas_;
    std::optional<Ajustes> ajustes_;
    std::unique_ptr<Nucleo> nucleo_;
    std::optional<QString> avisoAudio_;
    std::unique_ptr<Historial> historial_;
    std::vector<std::function<QString()>> avisos_;
    std::unique_ptr<ReceptorRemoto> receptor_;
    std::unique_ptr<ServidorTele> tele_;
    std::shared_ptr<Procesador> procesador_;
    std::optional<QFuture<void>> arranque_;
    std::vector<std::shared_ptr<Trabajo>> trabajos_;
    std::vector<std::function<QFuture<void>()>> esperas_;
    std::unique_ptr<Nube> nube_;
    bool cerrado_ = false;
    std::optional<QFuture<void>> cierre_;
    std::shared_ptr<QPromise<void>> promesaCierre_;
};

// The scope above the view tree: it holds the environment and one child that
// fills it. Screens find the environment through Pantalla::entorno().
class EntornoScope : public QWidget, public ProveedorEntorno {
    Q_OBJECT
  public:
    explicit EntornoScope(Entorno& entorno, QWidget* padre = nullptr);

    Entorno& entorno() const { return entorno_; }
    Entorno& entornoProvisto() override { return entorno_; }
    // The scope's one child, laid out to fill it.
    void ponerHijo(QWidget* hijo);

    // The environment of the nearest scope at or above `contexto`, for the
    // widgets that are not screens. Subscribes to nothing. With no scope above
    // it throws std::logic_error: a programming error.
    static Entorno& de(QWidget* contexto);

  private:
    Entorno& entorno_;
};

// A duration as whole minutes, ":" and two-digit seconds, rounded down. Not a
// number, negative, infinite and values too large for whole seconds (beyond
// 2^53) give "0:00".
QString formatoTiempo(double segundos);

// The lyrics languages offered for new songs, code and name in the current
// interface language, in their fixed order.
std::vector<std::pair<QString, QString>> idiomas();
