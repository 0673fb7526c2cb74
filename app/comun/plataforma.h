// The remaining platform services: picking an audio file for cloud mode,
// opening a link, the microphone permission, the television flag, free
// disk space and child process groups.
#pragma once

#include <QChar>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

class QProcess;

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

// Call before `proceso.start()`: the child becomes the leader of a process
// group of its own (Windows: it is put into a job object once started), so
// that `matarGrupo` also reaches whatever it starts in turn (workers,
// ffmpeg), which a plain kill of the child would leave running.
void prepararGrupo(QProcess& proceso);

// Kills the child and every process of its group at once. Does not wait:
// the caller awaits the child's `finished`.
void matarGrupo(QProcess& proceso);

// The separator of the entries of PATH: ';' on Windows, ':' elsewhere.
QChar separadorRutas();

}  // namespace Plataforma
