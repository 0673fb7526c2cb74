// The party screen's behaviour without widgets: it owns the party, opens its
// web server, reacts to the party's changes, counts down between turns,
// starts each turn and signs people up by hand. The screen paints it and
// forwards its keys and buttons; tests drive it with their own song list,
// turn opener and timer period.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "fiesta/fiesta.h"
#include "paquete/cancion.h"

class QTimer;

// What the model needs of its surroundings. Every member is filled by the
// screen; an empty one does nothing (or answers no songs).
struct EntornoModeloFiesta {
    // The library's readable songs, sorted by lower-cased title; may throw.
    std::function<std::vector<Cancion>()> canciones;
    // Opens the singing screen for the turn's song and runs `alCerrar` once
    // it has closed (never inside this call).
    std::function<void(const Cancion& cancion, Fiesta& fiesta, const Fiesta::Turnop& turno,
                       std::function<void()> alCerrar)>
        cantar;
    // A transient notice of four seconds (plain text).
    std::function<void(const QString&)> aviso;
    // Redraws the screen from the model.
    std::function<void()> redibujar;
};

struct OpcionesModeloFiesta {
    OpcionesFiesta fiesta;
    // The countdown's tick and its length.
    int periodoCuentaMs = 1000;
    int segundosCuenta = 10;
};

// UI thread only.
class ModeloFiesta : public QObject {
    Q_OBJECT
  public:
    ModeloFiesta(EntornoModeloFiesta entorno, OpcionesModeloFiesta opciones = {},
                 QObject* padre = nullptr);
    // Stops the countdown and disposes the party.
    ~ModeloFiesta() override;

    Fiesta& fiesta() { return *fiesta_; }
    const Fiesta& fiesta() const { return *fiesta_; }

    // Starts listening to the party and opens its server (once).
    void abrir();
    // The server runs (the party layout shows).
    bool abierta() const { return fiesta_->direccion().has_value(); }
    // The failure to open, in the user's language.
    const std::optional<QString>& error() const { return error_; }
    bool cantando() const { return cantando_; }
    bool contando() const { return cuenta_ != nullptr; }
    int segundos() const { return segundos_; }

    // React to a change of the party (`_cambio`): a countdown starts by
    // itself only once the ranking holds an entry.
    void _cambio();
    void empezarCuenta();
    void pararCuenta();
    // Takes the next turn and opens its singing screen; skips turns whose
    // song has left the library.
    void siguiente();
    // Signs up `nombre` for `cancion` as the host; a refusal or any other
    // failure is a notice.
    void apuntarAMano(const Cancion& cancion, const QString& nombre);
    // The library's songs for the add-someone dialog; empty (with a notice)
    // when the library cannot be read.
    std::vector<Cancion> canciones();
    // Stops the countdown and disposes the party: its addresses stop
    // answering. Every later step does nothing.
    void cerrar();
    bool cerrada() const { return cerrada_; }

    // A library song as the party offers it.
    static CancionFiesta cancionFiesta(const Cancion& c);

  private:
    void tick();
    void redibujar();
    void avisar(const QString& texto);

    EntornoModeloFiesta entorno_;
    OpcionesModeloFiesta opciones_;
    std::unique_ptr<Fiesta> fiesta_;
    std::optional<QString> error_;
    bool cantando_ = false;
    QTimer* cuenta_ = nullptr;
    int segundos_ = 0;
    bool abriendo_ = false;
    bool cerrada_ = false;
};
