// The environment's processing jobs as the library screen reads them: the
// job cards, a new job, closing a failed card and the lyrics-language
// question slot. The environment's own announcement rebuilds the screen, so
// this adapter adds no signal of its own.
#pragma once

#include "pantallas/biblioteca/trabajos_biblioteca.h"

class Entorno;

class TrabajosEntorno : public TrabajosBiblioteca {
    Q_OBJECT
  public:
    TrabajosEntorno(Entorno& entorno, QObject* padre);

    std::vector<TrabajoVista> trabajos() const override;
    void procesar(const QString& ruta, const QString& titulo, const std::optional<QString>& artista,
                  const std::optional<QString>& idioma) override;
    void quitarTrabajo(int indice) override;
    void ponerPreguntaIdioma(PreguntaIdioma pregunta) override;

  private:
    Entorno& entorno_;
};
