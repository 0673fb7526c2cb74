// The remaining platform services: picking an audio file for cloud mode,
// opening a link, the microphone permission, the television flag and free
// disk space.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace Plataforma {

struct AudioElegido {
    QString ruta;
    QString nombre;  // display name
};

// Asks the user for an audio file (the desktop answers with its file dialog).
void elegirAudio(std::function<void(std::optional<AudioElegido>)> respuesta);

// Opens a link with the system's handler; the URL is never given to a shell.
void abrirEnlace(const QString& url);

// On the desktop the permission is granted at once.
void pedirMicrofono(std::function<void(bool)> respuesta);

// False on the desktop; no behaviour depends on it there.
bool esTele();

// Free bytes on the volume that holds `ruta`, or -1 when unknown.
qint64 espacioLibre(const QString& ruta);

}  // namespace Plataforma
