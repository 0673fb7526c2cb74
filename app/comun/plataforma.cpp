#include "comun/plataforma.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>

#include "comun/dialogos.h"

namespace Plataforma {

void elegirAudio(std::function<void(std::optional<AudioElegido>)> respuesta) {
    dialogos::abrirArchivo(
        QString(),
        {{QStringLiteral("Audio"),
          QStringLiteral("*.mp3;*.wav;*.flac;*.ogg;*.opus;*.m4a;*.aac;*.mp4;*.mkv;*.webm")}},
        [respuesta = std::move(respuesta)](std::optional<QString> ruta) {
            if (!ruta) return respuesta(std::nullopt);
            respuesta(AudioElegido{*ruta, QFileInfo(*ruta).fileName()});
        });
}

void abrirEnlace(const QString& url) {
    QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

void pedirMicrofono(std::function<void(bool)> respuesta) {
    respuesta(true);
}

bool esTele() {
    return false;
}

qint64 espacioLibre(const QString& ruta) {
    QStorageInfo info(ruta);
    if (!info.isValid() || !info.isReady()) return -1;
    return info.bytesAvailable();
}

}  // namespace Plataforma
