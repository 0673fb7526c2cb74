// The machine-local folder of the application and what of it belongs to the
// processing program: where the program is installed and which version, its
// manifest, and the one installation (download, unpack, swap) that may run
// at a time.
//
// Local folder layout: `descargas` (downloaded parts, deleted after a
// successful installation), `procesado` (the installed program with
// version.txt), `procesado.nuevo` (unpacking), `procesado.viejo` (the
// previous program during the swap), `servicio`, `modelos`.
//
// UI thread only.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "comun/cliente_http.h"
#include "preparar/manifiesto.h"

class InstalacionProcesado;

// One progress report of an installation.
struct AvanceInstalacion {
    enum class Tipo { descarga, desempaque };
    Tipo tipo = Tipo::descarga;
    qint64 hecho = 0;
    qint64 total = 0;
    QString texto;  // descargandoProgramaProcesado, or instalando(i, n)
};

// Time limits, the Part's figures by default; tests scale them down.
struct PlazosComponentes {
    // The manifest: the whole exchange.
    LimitesHttp manifiesto{std::chrono::seconds(30), std::chrono::seconds(30),
                           std::chrono::seconds(30)};
    // Each part: the answer's headers, then each next chunk.
    LimitesHttp partes{std::chrono::seconds(30), std::chrono::seconds(60),
                       std::chrono::milliseconds(0)};
};

class Componentes {
  public:
    // The file whose presence marks a folder as holding the processing
    // program: the program's own Python runtime.
#ifdef Q_OS_WIN
    static constexpr const char* kPython = "python/python.exe";
#else
    static constexpr const char* kPython = "python/bin/python3";
#endif
    // 200 MiB of headroom on top of the download and the installed size.
    static constexpr qint64 kMargen = 209715200;

    // The folder "Velisto" inside the folder named by LOCALAPPDATA; when that
    // is unset (Linux), inside the platform's per-user data location, never a
    // shared temporary folder where another user could plant a program that
    // this one would then run.
    static QString carpetaLocalPorDefecto();

    // libarchive's tar, by absolute path: it refuses names with "..",
    // absolute names and writing through links an earlier part created
    // (GNU tar writes through them). %SystemRoot%\System32\tar.exe is bsdtar.
    static QString rutaTar();

    // Takes the processing manifest address from VELISTO_URL_PROCESADO, or
    // the maker's default when it is unset.
    explicit Componentes(QString carpeta, PlazosComponentes plazos = {});
    ~Componentes();
    Componentes(const Componentes&) = delete;
    Componentes& operator=(const Componentes&) = delete;

    const QString& carpeta() const {
        return carpeta_;
    }
    const QString& urlManifiesto() const {
        return urlManifiesto_;
    }
    const PlazosComponentes& plazos() const {
        return plazos_;
    }

    // The first folder holding the program among: the folder named by
    // VELISTO_PROCESADO, the folder "procesado" beside the running executable
    // and the folder "procesado" in the local folder. None when no candidate
    // holds it (the program is not installed). Never fails.
    std::optional<QString> carpetaProcesado() const;

    // The trimmed content of version.txt in the local "procesado" folder;
    // none when the file does not exist (or cannot be read).
    std::optional<QString> versionInstalada() const;

    // Fetches and reads the manifest. Fails with ErrorDescarga (or
    // ErrorTipoDatos for members of the wrong type).
    QFuture<Manifiesto> manifiesto() const;

    using AlAvanzar = std::function<void(const AvanceInstalacion&)>;
    // Makes `alAvanzar` the progress listener (its owner `dueno` lets that
    // owner remove it later) and answers the installation task: a new one
    // when none runs, else the one under way, which the caller joins.
    // Fails with ErrorDescarga or a platform error (ErrorArchivo).
    QFuture<void> instalar(AlAvanzar alAvanzar, const void* dueno = nullptr);
    // Whether an installation is under way.
    bool instalando() const {
        return instalacion_.has_value();
    }
    // The last report of the installation under way, so that a screen that
    // attaches later can show it at once.
    const std::optional<AvanceInstalacion>& ultimoAvance() const {
        return ultimoAvance_;
    }
    // Removes the progress listener when `dueno` still owns it (a screen
    // reopened meanwhile may have attached its own).
    void quitarAvance(const void* dueno);

    // Shut-down: ends an installation under way (downloads dropped, tar
    // killed); its task fails. The swap is the last step, so the installed
    // program stays as it was.
    void cancelar();

    // Stops the running processing service before an installation swaps the
    // program; the environment fills it. Empty while nothing can run.
    std::function<QFuture<void>()> alParar;

    // The free-space query; tests replace it. Default: espacioLibre.
    std::function<std::optional<qint64>(const QString&)> espacio;

  private:
    friend class InstalacionProcesado;
    void avanzar(const AvanceInstalacion& a);
    bool cancelado() const {
        return cancelar_;
    }

    QString carpeta_;
    QString urlManifiesto_;
    PlazosComponentes plazos_;
    bool cancelar_ = false;
    std::optional<QFuture<void>> instalacion_;
    QPointer<InstalacionProcesado> tarea_;
    AlAvanzar alAvanzar_;
    const void* dueno_ = nullptr;
    std::optional<AvanceInstalacion> ultimoAvance_;
};

// Free bytes available to the user on the drive of `carpeta`, asked of the
// nearest existing folder at or above it (the local folder does not exist
// before its first use); none when unknown.
std::optional<qint64> espacioLibre(const QString& carpeta);

// A size as gibibytes with one decimal and a point in every locale, then
// " GB" (2.7 * 2^30 bytes: "2.7 GB").
QString gb(qint64 bytes);
