// The machine-local folder of the application and what of it belongs to the
// processing program: where the program is installed and which version.
#pragma once

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

class Componentes {
  public:
    // The file whose presence marks a folder as holding the processing
    // program: the program's own Python runtime.
    static constexpr const char* kPython = "python/python.exe";

    // The folder "Velisto" inside the folder named by LOCALAPPDATA; when that
    // is unset (Linux), inside the platform's per-user data location, never a
    // shared temporary folder where another user could plant a program that
    // this one would then run.
    static QString carpetaLocalPorDefecto();

    // Takes the processing manifest address from VELISTO_URL_PROCESADO, or
    // the maker's default when it is unset.
    explicit Componentes(QString carpeta);

    const QString& carpeta() const { return carpeta_; }
    const QString& urlManifiesto() const { return urlManifiesto_; }

    // The first folder holding the program among: the folder named by
    // VELISTO_PROCESADO, the folder "procesado" beside the running executable
    // and the folder "procesado" in the local folder. None when no candidate
    // holds it (the program is not installed). Never fails.
    std::optional<QString> carpetaProcesado() const;

    // The trimmed content of version.txt in the local "procesado" folder;
    // none when the file does not exist (or cannot be read).
    std::optional<QString> versionInstalada() const;

    // Stops the running processing service before an installation swaps the
    // program; the environment fills it. Empty while nothing can run.
    std::function<QFuture<void>()> alParar;

  private:
    QString carpeta_;
    QString urlManifiesto_;
};
