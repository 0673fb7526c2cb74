// The background song upload: prepared songs go, with their lyrics, to the
// maker's song-collection service, never the user's recordings. The queue
// is the data folder's subidas.json ({song id: failed tries}); one pass at a
// time announces each song and its files, uploads those the service asks
// for, and confirms. A failure that may heal retries after 600 s, at most
// six tries per queueing.
//
// UI thread. Made lazily by the environment; closed first at shut-down.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "comun/archivo_json.h"
#include "comun/cliente_http.h"

class Biblioteca;

enum class ResultadoSubida { hecho, reintentar, descartar };

// Time limits; the Part's figures by default.
struct PlazosSubida {
    std::chrono::milliseconds post{30000};   // one request, answer body included
    std::chrono::milliseconds put{1800000};  // the PUT's answer once the hand-over ended
    std::chrono::milliseconds envio{60000};  // between progress reports while sending
    std::chrono::milliseconds reintento{600000};
};

class SubidaTemas : public QObject {
    Q_OBJECT
  public:
    static constexpr int kIntentos = 6;

    // `base`: the service's address ("" switches the upload off);
    // `permiso`: asked at each use (cloud mode off and the setting on).
    SubidaTemas(Biblioteca& biblioteca, QString base, std::function<bool()> permiso,
                PlazosSubida plazos = {}, QObject* padre = nullptr);
    ~SubidaTemas() override;

    // Sets the song's count to 0, writes the queue and starts a pass; does
    // nothing without permission. Throws ErrorArchivo when the queue file
    // cannot be written.
    void encolar(const QString& id);
    // One pass (nothing when one runs, without permission or address).
    // Never fails; finishes when the pass has ended.
    QFuture<void> vaciar();
    // The song ids in the queue file, in its order.
    QStringList pendientes() const;
    // One song.
    QFuture<ResultadoSubida> subir(const QString& id);
    // One request to the service: base + ruta, the common fields followed by
    // `campos`. Answers the JSON object of a 200, none for other statuses
    // except 429 and 500 and above, which fail as worth retrying.
    QFuture<std::optional<Json>> post(const QString& ruta, const Json& campos);
    // Cancels the retry timer and drops the connections under way; the pass
    // it cuts writes and schedules nothing.
    void cerrar();

    bool ocupado() const { return ocupado_; }
    bool reintentoProgramado() const { return reintento_.isActive(); }
    QString rutaCola() const;
    // An opaque identifier of this computer: SHA-256 of an application
    // prefix and the machine id (the host name when that is empty).
    static QString equipo();

  private:
    Json leerCola() const;
    void escribirCola(const Json& cola);
    void paso(std::shared_ptr<QStringList> ids, int i, std::shared_ptr<QPromise<void>> fin);
    void terminarPasada(bool reintentar, std::shared_ptr<QPromise<void>> fin);

    Biblioteca& biblioteca_;
    QString base_;
    std::function<bool()> permiso_;
    PlazosSubida plazos_;
    std::unique_ptr<ClienteHttp> cliente_;
    QTimer reintento_;
    bool ocupado_ = false;
    bool cerrado_ = false;
};
