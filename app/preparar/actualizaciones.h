// The update checker and installer: reads the update manifest
// ("velisto-actualizaciones") and the processing manifest, keeps nothing
// between checks, downloads the application's installer with size and
// digest verification, and starts it detached.
//
// Installer folder: `actualizacion` in the local folder (`actualizacion-party`
// for the party edition); installer name "Velisto-<version>-instalador.exe"
// ("Velisto-Party-..."). UI thread.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include "comun/cliente_http.h"
#include "preparar/manifiesto.h"

class Componentes;

// The running application's version.
inline constexpr const char* kVersionApp = "1.0.2";

// An offered application build.
struct VersionApp {
    QString version;
    QUrl url;  // absolute http/https after resolution
    QString sha256;
    qint64 bytes = 0;
    QString notas;
};

// The result of one check.
struct Novedades {
    std::optional<VersionApp> app;         // a newer application build
    std::optional<Manifiesto> manifiesto;  // another processing build than the installed one
};

// Positive when `version` is newer than the running version, 0 when equal,
// negative when older. From the first "+" on nothing counts; pieces split at
// "." that are not wholly decimal digits count 0 ("1.1-beta" reads 1.0).
int compararVersiones(const QString& version, const QString& actual = QLatin1String(kVersionApp));

// Time limits; the Part's figures by default.
struct PlazosActualizaciones {
    // The update manifest: the whole exchange within 15 s.
    LimitesHttp manifiesto{std::chrono::seconds(15), std::chrono::seconds(15),
                           std::chrono::seconds(15)};
    LimitesHttp instalador{std::chrono::seconds(30), std::chrono::seconds(60),
                           std::chrono::milliseconds(0)};
};

class Actualizaciones : public QObject {
    Q_OBJECT
  public:
    using Plazos = PlazosActualizaciones;

    // Reads VELISTO_URL_ACTUALIZACIONES once: set (even empty) it wins over
    // the edition's default address.
    explicit Actualizaciones(Componentes& componentes, Plazos plazos = {},
                             QObject* padre = nullptr);

    const QString& url() const { return url_; }
    bool configurada() const { return !url_.isEmpty(); }
    QString carpetaInstalador() const;
    static QString nombreInstalador(const QString& version);

    // Cleans the installer folder, then checks both manifests. Fails with
    // ErrorDescarga.
    QFuture<Novedades> comprobar();
    // Downloads and verifies the installer of `app`; `progreso(bytes so far,
    // app.bytes)`. Answers the installer file. Fails with ErrorDescarga.
    QFuture<QString> descargar(const VersionApp& app, std::function<void(qint64, qint64)> progreso);

    // Starts the installer detached with argumentosInstalador of the running
    // executable; on POSIX the file is first made executable by its owner.
    // Throws ErrorArchivo (with the platform's reason) when it cannot start.
    static void lanzar(const QString& archivo);
    static QStringList argumentosInstalador(const QString& ejecutable);

    // Deletes every plain file of the installer folder but installers of a
    // newer version than the running one (not recursive).
    void limpiar() const;

  private:
    QFuture<std::optional<VersionApp>> leerManifiesto();

    Componentes& componentes_;
    Plazos plazos_;
    QString url_;
};
