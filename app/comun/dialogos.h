// Open and save file dialogs behind an interface, so that flows can be
// tested with a fake. Answers come through callbacks: no nested event loop.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace dialogos {

// (description, patterns joined with ';'), e.g. {"Audio", "*.mp3;*.wav"}.
using Filtro = std::pair<QString, QString>;
using Respuesta = std::function<void(std::optional<QString> ruta)>;

class Dialogos {
  public:
    virtual ~Dialogos() = default;
    virtual void abrirArchivo(const QString& titulo, const std::vector<Filtro>& filtros,
                              Respuesta respuesta) = 0;
    // The proposed name keeps at most 4095 UTF-16 units; the default extension is "wav".
    virtual void guardarArchivo(const QString& titulo, const std::vector<Filtro>& filtros,
                                const QString& nombrePropuesto, Respuesta respuesta) = 0;
};

// The process's dialogs: the desktop's file dialogs unless a test installed others.
Dialogos& actual();
void instalar(std::unique_ptr<Dialogos> d);

// Helpers shared by every implementation.
QString filtroQt(const std::vector<Filtro>& filtros);
QString nombreRecortado(const QString& nombre);
// Where the desktop's dialogs start: the user's music folder, or the home
// folder when there is none; never the process's working directory (a
// checkout, when started from a terminal).
QString carpetaInicial();

// Shorthands for actual().
void abrirArchivo(const QString& titulo, const std::vector<Filtro>& filtros, Respuesta r);
void guardarArchivo(const QString& titulo, const std::vector<Filtro>& filtros,
                    const QString& nombrePropuesto, Respuesta r);

}  // namespace dialogos
