/*
 * Shows the desktop's file dialogs without blocking and hands the chosen path, or nothing, to a
 * callback. The free functions forward to whatever implementation a process-wide slot holds, and
 * that slot is filled with the desktop one on first use. The desktop one builds a QFileDialog,
 * sets it up for opening or saving, and only then connects the callback and opens it.
 */
#include "comun/dialogos.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include "comun/registro_fallos.h"
#include "comun/ventana.h"

namespace dialogos {

namespace {

constexpr int kMaxRuta = 4096;  // UTF-16 units of the path buffer, NUL included

class DialogosEscritorio : public Dialogos {
  public:
    void abrirArchivo(const QString& titulo, const std::vector<Filtro>& filtros,
                      Respuesta respuesta) override {
        auto* d = nuevo(titulo, filtros);
        d->setAcceptMode(QFileDialog::AcceptOpen);
        d->setFileMode(QFileDialog::ExistingFile);
        abrir(d, std::move(respuesta));
    }

    void guardarArchivo(const QString& titulo, const std::vector<Filtro>& filtros,
                        const QString& nombrePropuesto, Respuesta respuesta) override {
        auto* d = nuevo(titulo, filtros);
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        // Qt appends this when the user types a name without an extension.
        d->setDefaultSuffix(QStringLiteral("wav"));
        d->setOption(QFileDialog::DontConfirmOverwrite, false);
        if (!nombrePropuesto.isEmpty()) d->selectFile(nombreRecortado(nombrePropuesto));
        abrir(d, std::move(respuesta));
    }

  private:
    static QFileDialog* nuevo(const QString& titulo, const std::vector<Filtro>& filtros) {
        auto* d = new QFileDialog(Ventana::principal(), titulo, carpetaInicial());
        // open() returns at once, so the dialog lives on the heap past the caller and deletes
        // itself when it closes.
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setNameFilter(filtroQt(filtros));
        d->setWindowModality(Qt::WindowModal);
        return d;
    }

    // Either of two signals can give the answer: fileSelected with a path, or finished when the
    // dialog closes without one. The callback and the flag are shared by both connections and are
    // released with the dialog.
    static void abrir(QFileDialog* d, Respuesta respuesta) {
        auto r = std::make_shared<Respuesta>(std::move(respuesta));
        auto contestado = std::make_shared<bool>(false);
        QObject::connect(d, &QFileDialog::fileSelected, d, [r, contestado](const QString& ruta) {
            *contestado = true;
            std::optional<QString> valor;
            // A path of 4095 units passes; one of 4096 is answered like a cancelled dialog.
            if (!ruta.isEmpty() && ruta.size() < kMaxRuta) valor = ruta;
            vigilar("dialogo de archivo", [&] { (*r)(valor); });
        });
        QObject::connect(d, &QFileDialog::finished, d, [r, contestado](int) {
            // finished also fires after an accepted choice, so the flag prevents a second, empty
            // answer.
            if (*contestado) return;
            *contestado = true;
            vigilar("dialogo de archivo", [&] { (*r)(std::nullopt); });
        });
        d->open();
    }
};

std::unique_ptr<Dialogos>& instancia() {
    static std::unique_ptr<Dialogos> d = std::make_unique<DialogosEscritorio>();
    return d;
}

}  // namespace

Dialogos& actual() {
    return *instancia();
}

void instalar(std::unique_ptr<Dialogos> d) {
    // Null puts the desktop dialogs back. The previous object is destroyed here, so a reference
    // from actual() must not be kept across this call.
    instancia() = d ? std::move(d) : std::make_unique<DialogosEscritorio>();
}

QString filtroQt(const std::vector<Filtro>& filtros) {
    QStringList partes;
    for (const auto& [descripcion, patrones] : filtros) {
        QStringList p = patrones.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& x : p) x = x.trimmed();
        // {"Audio", "*.mp3; *.wav"} becomes "Audio (*.mp3 *.wav)". Both arguments are filled in
        // together, so a "%2" inside a description stays as it is.
        partes << QStringLiteral("%1 (%2)").arg(descripcion, p.join(QLatin1Char(' ')));
    }
    return partes.join(QStringLiteral(";;"));
}

QString nombreRecortado(const QString& nombre) {
    return nombre.left(kMaxRuta - 1);
}

QString carpetaInicial() {
    const QString musica = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // The platform can name a music folder that does not exist on disk.
    if (!musica.isEmpty() && QFileInfo(musica).isDir()) return musica;
    return QDir::homePath();
}

void abrirArchivo(const QString& titulo, const std::vector<Filtro>& filtros, Respuesta r) {
    actual().abrirArchivo(titulo, filtros, std::move(r));
}

void guardarArchivo(const QString& titulo, const std::vector<Filtro>& filtros,
                    const QString& nombrePropuesto, Respuesta r) {
    actual().guardarArchivo(titulo, filtros, nombrePropuesto, std::move(r));
}

}  // namespace dialogos
