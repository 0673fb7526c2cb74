// One processing job on the local service: upload the audio file, follow the
// service's job, confirm the lyrics language when the service is not sure of
// it (and redo the lyrics), download the finished package into a fresh
// temporary folder, import it into the library and queue the song for the
// background upload. Every failure ends the job with its text on the card;
// nothing is retried.
//
// UI thread. The job object lives as a child of the environment and deletes
// itself at the end.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "paquete/cancion.h"
#include "servicio/trabajo.h"

class Procesador;

// The lyrics-language question: the job's title and the detected code; the
// answer is the chosen code, or none when the user made no choice.
using RespuestaIdioma = std::function<void(std::optional<QString>)>;
using SlotIdioma =
    std::function<void(const QString& titulo, const QString& codigo, RespuestaIdioma respuesta)>;

// What a job needs of the environment.
struct EntornoTrabajo {
    // The running service (started on first use).
    std::function<QFuture<std::shared_ptr<Procesador>>()> procesado;
    // Imports a package file into the library; throws on failure.
    std::function<Cancion(const QString& ruta)> importar;
    // Queues a new song for the background upload; empty: not queued.
    std::function<void(const Cancion&)> encolar;
    // The question slot as it is now; empty while nobody can ask.
    std::function<SlotIdioma()> pregunta;
    // Tells the environment's listeners.
    std::function<void()> avisar;
    // Takes a job that succeeded off the list.
    std::function<void(const std::shared_ptr<Trabajo>&)> quitar;
};

class TrabajoLocal : public QObject {
    Q_OBJECT
  public:
    using Datos = PedidoTrabajo;

    // Starts the job for `trabajo` (already in the list); never throws.
    static void correr(std::shared_ptr<Trabajo> trabajo, Datos datos, EntornoTrabajo entorno,
                       QObject* padre);

  private:
    TrabajoLocal(std::shared_ptr<Trabajo> trabajo, Datos datos, EntornoTrabajo entorno,
                 QObject* padre);
    void subir();
    void seguir(const QString& id, std::function<void(const EstadoTrabajo&)> despues);
    void leerManifiesto(const QString& paquete);
    void preguntar(const QString& paquete, const QString& codigo);
    void bajarEImportar(const QString& paquete);
    void importar(const QString& archivo, const QString& carpeta);
    void exito();
    void fallar(std::exception_ptr fallo);
    void terminar();

    std::shared_ptr<Trabajo> trabajo_;
    Datos datos_;
    EntornoTrabajo entorno_;
    // Held for the job's length: a service stopped meanwhile is then a
    // failed request, never a dangling pointer.
    std::shared_ptr<Procesador> procesador_;
};
