// The application's one connection to the cloud processing service: its base
// address, one HTTP client for the process, and the user's sign-in, kept as
// nube.json in the data folder. Every JSON request goes through `_pedir`,
// which turns every failure into an ErrorNube in the user's language.
//
// The token travels only to the base address: JSON requests follow no
// redirect to another origin, and the addresses the service hands out
// (upload, package) are sent without the service's headers.
//
// UI thread. Lives until the process ends; its client is never closed, so
// a request under way at shut-down (a translation) still completes.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "comun/archivo_json.h"
#include "comun/cliente_http.h"
#include "nube/sesion.h"
#include "nube/trabajo_nube.h"
#include "paquete/desempaquetador.h"

// Time limits and rhythms of the cloud client (tests shorten them).
struct OpcionesNube {
    // Status line and headers of a JSON request.
    std::chrono::milliseconds plazo{30000};
    // The same for the lyrics translation.
    std::chrono::milliseconds plazoTraduccion{120000};
    // The upload's answer after the last byte was handed over.
    std::chrono::milliseconds plazoSubida{120000};
    // Silence in the middle of a body (answer, upload or package).
    std::chrono::milliseconds inactividad{60000};
    // Between two polls of a job.
    std::chrono::milliseconds intervaloSeguir{3000};
    // Network failures in a row that end the polling.
    int fallosSeguidos = 20;
    // The largest song package `descargar` writes: what the import could
    // accept at most. A service that sends more fills no disk.
    qint64 maxPaquete = static_cast<qint64>(LimitesImportacion{}.maxPaquete());
};

// What the upload is told by the creation answer's "subida".
struct SubidaNube {
    QByteArray metodo = "PUT";
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> cabeceras;

    // Checks what the service handed out: an http/https address, a method
    // that is an HTTP token, header names that are tokens and values without
    // CR, LF or NUL. Raises ErrorTipoDatos.
    static SubidaNube json(const Json& objeto);
};

struct Descarga {
    QString ruta;
};

class Nube : public QObject {
    Q_OBJECT
  public:
    // `servidor`: the base address ("" when none is configured); the sign-in
    // is read from `carpetaDatos`/nube.json (any failure: signed out).
    Nube(QString servidor, QString carpetaDatos, OpcionesNube opciones = {},
         QObject* padre = nullptr);

    const QString& servidor() const { return servidor_; }
    const std::optional<Sesion>& sesion() const { return sesion_; }
    const OpcionesNube& opciones() const { return opciones_; }
    ClienteHttp& cliente() { return red_; }

    // One JSON request to the service's `ruta` (starting with "/").
    // Result: the decoded answer, null when empty or not JSON. Fails with
    // ErrorNube, or with any other failure unchanged (an address without a
    // host). `limite`: the wait for the status line (default `plazo`).
    QFuture<Json> _pedir(const QByteArray& metodo, const QString& ruta,
                         std::optional<Json> cuerpo = std::nullopt,
                         std::optional<std::chrono::milliseconds> limite = std::nullopt);

    // Replaces the sign-in in memory and on disk (atomic write, owner-only
    // permissions; none deletes the file). File failures are ignored.
    void _guardar(std::optional<Sesion> sesion);
    void salir() { _guardar(std::nullopt); }

    // The address of `ruta`: the base without trailing slashes, then `ruta`.
    QUrl _u(const QString& ruta) const;
    // A service id as one percent-encoded path segment.
    static QString segmento(const QString& id);

    // --- Cloud jobs ---
    using Progreso = std::function<void(qint64 enviados, qint64 total)>;
    // Creates the job, uploads the audio when the answer asks for it, and
    // starts the job.
    QFuture<TrabajoNube> enviar(const QString& archivo, const std::optional<QString>& artista,
                                const std::optional<QString>& idioma, Progreso progreso,
                                double duracion, const QString& titulo);
    QFuture<void> _subir(const QString& archivo, qint64 bytes, const SubidaNube& subida,
                         Progreso progreso);
    QFuture<TrabajoNube> trabajo(const QString& id);
    // Polls until the job ends; `cadaUno` receives every snapshot. The
    // result is the last snapshot. Polling stops when `contexto` goes.
    QFuture<TrabajoNube> seguir(const QString& id, QObject* contexto,
                                std::function<void(const TrabajoNube&)> cadaUno);
    // Streams the finished job's package into `carpeta`. A package past
    // `maxPaquete` (declared or arriving) or not of its declared length fails
    // with ErrorNube (descargaLlegoIncompleta); the partial file is deleted
    // on every failure.
    QFuture<Descarga> descargar(const QString& id, const QString& carpeta);
    // The package's file name: the song id when it is a plain name.
    static QString nombreArchivo(const QString& cancion);

    // --- Lyrics translation ---
    QFuture<Json> traducir(const QString& trabajo, const QString& destino,
                           const QStringList& lineas, const QString& origen);

  private:
    struct BucleSeguir;
    void sondear(std::shared_ptr<BucleSeguir> bucle);
    QNetworkRequest _cab(const QUrl& url, bool conCuerpo) const;
    void leerSesion();

    QString servidor_;
    QString archivoSesion_;
    OpcionesNube opciones_;
    ClienteHttp red_;
    std::optional<Sesion> sesion_;
};
