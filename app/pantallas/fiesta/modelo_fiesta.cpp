/*
 * Runs the party's turns as a small state machine over cantando_ (a turn is being sung) and
 * cuenta_ (a countdown timer exists). A party change may start the countdown, its end takes the
 * next turn, and the closing of that turn's screen ends the turn and starts the countdown again if
 * anyone still waits. Callbacks check cerrada_ first, because they can arrive after the party is
 * closed.
 */
#include "pantallas/fiesta/modelo_fiesta.h"

#include <QTimer>

#include "comun/errores.h"
#include "comun/registro_fallos.h"
#include "fiesta/error_fiesta.h"
#include "l10n/idioma.h"

CancionFiesta ModeloFiesta::cancionFiesta(const Cancion& c) {
    return {c.id(), c.titulo(), c.artista()};
}

ModeloFiesta::ModeloFiesta(EntornoModeloFiesta entorno, OpcionesModeloFiesta opciones,
                           QObject* padre)
    : QObject(padre), entorno_(std::move(entorno)), opciones_(std::move(opciones)) {
    // The song list is read afresh on every use of the party: a song added
    // or deleted during the party shows on the guests' pages.
    auto lista = entorno_.canciones;
    // The lambda keeps its own copy of the song function, so the party never reaches back into
    // this model to list songs.
    fiesta_ = std::make_unique<Fiesta>(
        [lista] {
            std::vector<CancionFiesta> r;
            if (!lista) return r;
            for (const Cancion& c : lista()) r.push_back(cancionFiesta(c));
            return r;
        },
        opciones_.fiesta);
}

ModeloFiesta::~ModeloFiesta() {
    cerrar();
}

void ModeloFiesta::abrir() {
    // abriendo_ is never cleared, so the change signal is connected and the server asked for at
    // most once, even after a failure.
    if (abriendo_ || cerrada_) return;
    abriendo_ = true;
    connect(fiesta_.get(), &Fiesta::cambiado, this,
            [this] { vigilar("fiesta.cambio", [&] { _cambio(); }); });
    QPointer<ModeloFiesta> yo(this);
    fiesta_->abrir()
        .then(this,
              [yo] {
                  if (yo && !yo->cerrada_) yo->redibujar();
              })
        .onFailed(this, [yo](const std::exception& e) {
            if (!yo || yo->cerrada_) return;
            yo->error_ = textoFallo(e);
            qCWarning(lcVelisto).noquote() << "fiesta: cannot open:" << e.what();
            yo->redibujar();
        });
}

void ModeloFiesta::_cambio() {
    if (cerrada_) return;
    // Before the first ranking entry the host starts the turn by hand. Later, a sign-up into an
    // empty queue starts the countdown from here.
    if (!cantando_ && !cuenta_ && !fiesta_->cola().empty() && !fiesta_->ranking().empty())
        empezarCuenta();
    redibujar();
}

void ModeloFiesta::empezarCuenta() {
    if (cerrada_) return;
    if (cuenta_) {
        cuenta_->stop();
        cuenta_->deleteLater();
        cuenta_ = nullptr;
    }
    // With the defaults, 10 shows at once, the first tick shows 9, and the tenth tick reaches 0
    // and takes the turn, ten seconds after the start.
    segundos_ = opciones_.segundosCuenta;
    cuenta_ = new QTimer(this);
    cuenta_->setInterval(opciones_.periodoCuentaMs);
    connect(cuenta_, &QTimer::timeout, this, [this] { vigilar("fiesta.cuenta", [&] { tick(); }); });
    cuenta_->start();
    redibujar();
}

void ModeloFiesta::tick() {
    if (cerrada_ || !cuenta_) return;
    --segundos_;
    redibujar();
    if (segundos_ <= 0) siguiente();
}

void ModeloFiesta::pararCuenta() {
    if (cuenta_) {
        cuenta_->stop();
        cuenta_->deleteLater();
        cuenta_ = nullptr;
    }
    redibujar();
}

// Each pass takes one turn and repeats only when its song is gone. Once a turn is taken, every way
// out must reach terminar, directly or through alCerrar.
void ModeloFiesta::siguiente() {
    for (;;) {
        if (cuenta_) {
            // deleteLater and not delete, because tick gets here from inside this timer's own
            // timeout signal.
            cuenta_->stop();
            cuenta_->deleteLater();
            cuenta_ = nullptr;
        }
        if (cerrada_ || cantando_) return;
        // Held while the turn is taken: the party's own notice of it must
        // not start a countdown.
        cantando_ = true;
        const Fiesta::Turnop turno = fiesta_->siguiente();
        if (!turno) {
            cantando_ = false;
            redibujar();
            return;
        }
        std::optional<Cancion> cancion;
        try {
            for (const Cancion& c :
                 entorno_.canciones ? entorno_.canciones() : std::vector<Cancion>{})
                if (c.id() == turno->cancion) {
                    // Copied, since the list is a temporary that dies with the loop.
                    cancion = c;
                    break;
                }
        } catch (const std::exception& e) {
            // An unreadable library: the taken turn ends, the party goes on.
            qCWarning(lcVelisto).noquote() << "fiesta: cannot list songs:" << e.what();
            fiesta_->terminar();
            cantando_ = false;
            avisar(textoFallo(e));
            redibujar();
            return;
        }
        if (!cancion) {
            fiesta_->terminar();  // the song left the library: skip the turn
            cantando_ = false;
            continue;
        }
        redibujar();
        QPointer<ModeloFiesta> yo(this);
        // cantando_ is cleared first, since siguiente refuses to run while it is set. Unlike
        // _cambio, this starts the countdown even with an empty ranking.
        auto alCerrar = [yo] {
            if (!yo) return;
            yo->cantando_ = false;
            if (yo->cerrada_) return;
            yo->fiesta_->terminar();
            if (!yo->fiesta_->cola().empty()) yo->empezarCuenta();
            yo->redibujar();
        };
        if (!entorno_.cantar) {
            alCerrar();
            return;
        }
        try {
            entorno_.cantar(*cancion, *fiesta_, turno, alCerrar);
        } catch (const std::exception& e) {
            qCWarning(lcVelisto).noquote() << "fiesta: cannot open the turn:" << e.what();
            avisar(textoFallo(e));
            alCerrar();
        }
        return;
    }
}

std::vector<Cancion> ModeloFiesta::canciones() {
    try {
        return entorno_.canciones ? entorno_.canciones() : std::vector<Cancion>{};
    } catch (const std::exception& e) {
        qCWarning(lcVelisto).noquote() << "fiesta: cannot list songs:" << e.what();
        avisar(textoFallo(e));
        return {};
    }
}

void ModeloFiesta::apuntarAMano(const Cancion& cancion, const QString& nombre) {
    if (cerrada_) return;
    try {
        fiesta_->apuntar(cancion.id(), nombre, fiesta_->clienteAnfitrion(), VozRapida::original, 0);
    } catch (const ErrorFiesta& e) {
        avisar(e.mensaje());
    } catch (const std::exception& e) {
        // The library could not be read while checking the song, for one.
        qCWarning(lcVelisto).noquote() << "fiesta: cannot sign up:" << e.what();
        avisar(textoFallo(e));
    }
}

void ModeloFiesta::cerrar() {
    if (cerrada_) return;
    // Set before anything is torn down, so a callback that arrives meanwhile finds the model
    // closed.
    cerrada_ = true;
    if (cuenta_) {
        cuenta_->stop();
        delete cuenta_;
        cuenta_ = nullptr;
    }
    // Disconnected before dispose, so that no notice sent while the party shuts down reaches
    // _cambio.
    disconnect(fiesta_.get(), nullptr, this, nullptr);
    fiesta_->dispose();
}

void ModeloFiesta::redibujar() {
    if (!cerrada_ && entorno_.redibujar) entorno_.redibujar();
}

void ModeloFiesta::avisar(const QString& texto) {
    if (entorno_.aviso) entorno_.aviso(texto);
}
