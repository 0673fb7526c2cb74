// What the library screen needs of the processing jobs: the job cards, the
// start of a new job and the lyrics-language question. The environment does
// not offer jobs yet; the processing feature implements this and the root
// hands it to the screen (`PantallaBiblioteca::ponerTrabajos`).
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// A job as its card shows it.
struct TrabajoVista {
    QString titulo;
    // The status line (the readable step, or "waiting for the language").
    QString texto;
    std::optional<double> progreso;  // 0..1 of the last state; none before the first
    std::optional<QString> error;    // set when the job failed
};

class TrabajosBiblioteca : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Answers the chosen code, or none (keep the detected code).
    using Respuesta = std::function<void(std::optional<QString> codigo)>;
    // Asks the user to confirm a job's lyrics language: the job's title and
    // the detected code.
    using PreguntaIdioma =
        std::function<void(const QString& titulo, const QString& codigo, Respuesta respuesta)>;

    // Running and failed jobs, in the order they were started.
    virtual std::vector<TrabajoVista> trabajos() const = 0;
    // Starts processing an audio file; never fails towards the caller (a
    // failure stays in the job).
    virtual void procesar(const QString& ruta, const QString& titulo,
                          const std::optional<QString>& artista,
                          const std::optional<QString>& idioma) = 0;
    // Removes the job at `indice` of trabajos() (only failed jobs offer it).
    virtual void quitarTrabajo(int indice) = 0;
    // The callback slot for the language question; the library screen fills
    // it whenever its dependencies change.
    virtual void ponerPreguntaIdioma(PreguntaIdioma pregunta) = 0;

  Q_SIGNALS:
    // A job was added, changed or removed.
    void cambiado();
};
