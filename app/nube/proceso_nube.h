// One processing job run against the cloud service: the preconditions, the
// job's creation with the audio's upload and start, the polling, the
// package's download into a fresh temporary folder, its import under the
// title and artist the user typed, and the song's cloud record. A failure
// stays on the job's card; nothing is retried.
//
// UI thread. The object lives as a child of `padre` and deletes itself at
// the end.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "paquete/cancion.h"
#include "servicio/trabajo.h"

class Nube;
struct TrabajoNube;

// What a cloud job needs of the environment.
struct EntornoNube {
    Nube* nube = nullptr;
    // The audio's length in seconds, none when it cannot be read.
    std::function<std::optional<double>(const QString& ruta)> duracion;
    // Imports a package file into the library; throws on failure.
    std::function<Cancion(const QString& ruta)> importar;
    std::function<void()> avisar;
    // Takes a job that succeeded off the list.
    std::function<void(const std::shared_ptr<Trabajo>&)> quitar;
};

class ProcesoNube : public QObject {
    Q_OBJECT
  public:
    using Datos = PedidoTrabajo;
    // The longest audio the service takes, in seconds.
    static constexpr double kDuracionMaxima = 900;

    // Starts the job for `trabajo` (already in the list); never throws.
    static void correr(std::shared_ptr<Trabajo> trabajo, Datos datos, EntornoNube entorno,
                       QObject* padre);

  private:
    ProcesoNube(std::shared_ptr<Trabajo> trabajo, Datos datos, EntornoNube entorno, QObject* padre);
    void empezar();
    void seguir(const QString& id);
    void bajarEImportar(const TrabajoNube& ultimo);
    void exito();
    void fallar(std::exception_ptr fallo);
    void terminar();

    std::shared_ptr<Trabajo> trabajo_;
    Datos datos_;
    EntornoNube entorno_;
};
