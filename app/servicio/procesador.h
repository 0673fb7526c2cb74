// The supervisor and client of the local processing service.
//
// The service is a separate program (Python) that prepares songs. The
// supervisor chooses a free loopback port, makes a key, starts the service as
// a child process from the installed program folder (or, when asked and no
// program is installed, in a container), captures what the child prints,
// waits until the service answers and stops it again. The client half sends
// the service's requests, all carrying the key in the header "X-Clave".
//
// The key is a secret of one run: it reaches the child only through its
// environment, is never logged, never shown and never put on a command line.
//
// The child leads a process group of its own (a job object on Windows), so
// that `parar` also ends what the service started (ffmpeg, workers), and
// `parar` completes only once the child has exited (or its time limit
// passed): the program folder may be replaced right after.
//
// Thread: everything on the UI thread (the one event loop). Several requests
// may be in flight at once. Continuations are bound to this object: once it is
// destroyed, none of them runs (the futures it handed out are then cancelled
// or failed).
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringDecoder>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "comun/archivo_json.h"
#include "comun/cliente_http.h"
#include "paquete/desempaquetador.h"
#include "servicio/estado_trabajo.h"

class QProcess;
struct RespuestaHttp;

// The time limits and the preferred port: the product's figures by default;
// tests use port 0 and short limits so that suites run fast and in parallel.
struct OpcionesProcesador {
    int puerto = 8765;  // tried first; then any free port
    std::chrono::milliseconds plazoArranque{180000};
    std::chrono::milliseconds pausa{500};          // between two readiness tries
    std::chrono::milliseconds limiteEstado{3000};  // the state request, whole
    // Any other request fails after this long without data in either
    // direction: a hung service must not keep a job running for ever, while
    // long uploads and downloads still pass.
    std::chrono::milliseconds inactividad{120000};
    std::chrono::milliseconds intervaloSeguir{1000};  // between two job polls
    // How long `parar` awaits the child's exit, and the container's removal.
    std::chrono::milliseconds esperaParar{10000};
    // The largest song package `descargar` writes: what the import could
    // accept at most. A service that sends more fills no disk.
    qint64 maxPaquete = static_cast<qint64>(LimitesImportacion{}.maxPaquete());
};

class Procesador : public QObject {
    Q_OBJECT
  public:
    // `datos`: the service's working folder (made at each start); `carpeta`:
    // the processing program, none when not installed; `modelos`: the AI
    // models folder (TORCH_HOME). Makes the key; starts nothing.
    Procesador(QString datos, std::optional<QString> carpeta, QString modelos,
               OpcionesProcesador opciones = {}, QObject* padre = nullptr);
    ~Procesador() override;

    // The port of the last start (the preferred port before any).
    int puerto() const { return puerto_; }
    bool enDocker() const { return enDocker_; }
    const std::optional<QString>& carpeta() const { return carpeta_; }
    // What the child printed (both channels), the last 4000 to 8000 characters.
    const QString& salida() const { return salida_; }
    // The running child's process id; 0 when none is held.
    qint64 pidHijo() const;

    // Starts the service and finishes once it answers. Fails with
    // ErrorProcesado (program missing, container refused, child exited,
    // no answer in time), or the platform's error when the child cannot be
    // started. A child of an earlier start that is still alive is ended first.
    QFuture<void> arrancar();
    // Ends a start under way, kills the child's group and awaits its exit;
    // in container mode removes the container. Never fails.
    QFuture<void> parar();

    // The service's requests. Failures: ErrorProcesado with the service's
    // text for a status of 400 or more; ErrorFormato / ErrorTipoDatos for an
    // answer that is not a JSON object; ErrorHttp for connection failures
    // and time limits.
    QFuture<Json> estado();  // GET /v1/estado, 3 s in all
    QFuture<Json> modelosEstado();
    QFuture<Json> modelosDescargar();
    // POSTs the audio file as a multipart form streamed from disk. An
    // unreadable file fails (ErrorArchivo) before anything is sent.
    QFuture<EstadoTrabajo> subir(const QString& archivo, const QString& titulo,
                                 const std::optional<QString>& artista,
                                 const std::optional<QString>& idioma);
    QFuture<EstadoTrabajo> trabajo(const QString& id);
    // Follows a job: fetches its state at once, delivers it to `alEstado`,
    // and again 1 s after each delivery, until a state "listo" or "error"
    // (the future's result) or the first failure (the future's failure).
    // Stops quietly once `oyente` is gone; `alEstado` must not throw.
    using AlEstado = std::function<void(const EstadoTrabajo&)>;
    QFuture<EstadoTrabajo> seguir(const QString& id, QObject* oyente, AlEstado alEstado);
    // The package list's element whose "id" is `paquete`.
    QFuture<Json> manifest(const QString& paquete);
    QFuture<EstadoTrabajo> rehacerLetra(const QString& paquete, const QString& idioma);
    // Streams the package into `carpeta` (which must exist), then deletes it
    // on the service; answers the file's path. A failed delete is logged and
    // the file still answered: the song is finished. A package past
    // `maxPaquete` (declared or arriving) or short of its declared length
    // fails with ErrorProcesado (descargaLlegoIncompleta); the partial file
    // is deleted on every failure.
    QFuture<QString> descargar(const QString& paquete, const QString& carpeta);

    // The file name a package is saved under: the id with ".velisto" when the
    // id is a plain name ([A-Za-z0-9_-], 1 to 128), else "paquete.velisto".
    static QString nombreArchivo(const QString& paquete);
    // The escaped file name of a multipart part: '"', CR and LF
    // percent-encoded as browsers do.
    static QByteArray nombreEnFormulario(const QString& nombre);

  private:
    struct Comando;
    // Supervisor.
    void continuarArranque(quint64 generacion);
    int puertoLibre() const;
    void lanzarHijo();
    void alSalirHijo(QProcess* hijo);
    void leerSalida(QProcess* hijo);
    void guardar(QStringDecoder& decodificador, const QByteArray& bytes);
    void arrancarContenedor(quint64 generacion);
    void esperarListo(quint64 generacion);
    void intentar(quint64 generacion);
    void terminarArranque(std::exception_ptr fallo);
    bool arrancando(quint64 generacion) const;
    std::exception_ptr falloSalida() const;
    QFuture<void> terminarHijo();
    QFuture<int> docker(const QStringList& argumentos, bool conClave, QString* error = nullptr);

    // Client.
    QUrl direccion(const QString& rutaCodificada, const QString& consulta = {}) const;
    QNetworkRequest peticion(const QUrl& url) const;
    LimitesHttp limites() const;
    QFuture<Json> pedirJson(const QByteArray& verbo, const QUrl& url,
                            std::optional<LimitesHttp> limites = {});
    QFuture<EstadoTrabajo> pedirEstado(const QByteArray& verbo, const QUrl& url);

    QString datos_;
    std::optional<QString> carpeta_;
    QString modelos_;
    OpcionesProcesador opciones_;
    int puerto_;
    QString clave_;
    bool enDocker_ = false;
    QString salida_;

    QPointer<QProcess> proceso_;
    QStringDecoder decSalida_;
    QStringDecoder decError_;
    std::vector<QPointer<QProcess>> comandos_;  // docker commands under way
    // Bumped by every start and stop: callbacks of an older one do nothing.
    quint64 generacion_ = 0;
    std::shared_ptr<QPromise<void>> arranque_;  // the start under way
    std::chrono::steady_clock::time_point limite_;

    ClienteHttp red_;
};
