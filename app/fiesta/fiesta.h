// A running party: its two access tokens, the waiting turns and the one
// being sung, the paused flag, the night's ranking, the host's orders and
// the web server through which guests and the host act. Nothing of it is
// stored. Everything runs on the application's event loop; there are no
// locks.
#pragma once

#include <QFuture>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "comun/servidor_http.h"
#include "fiesta/cancion_fiesta.h"
#include "fiesta/orden.h"
#include "fiesta/puntos_fiesta.h"
#include "fiesta/red_local.h"
#include "fiesta/turno.h"

// One byte (0 to 255) from a cryptographically secure source.
using FuenteAzar = std::function<quint8()>;

struct OpcionesFiesta {
    // Empty: the system's secure generator.
    FuenteAzar azar;
    // Finds the address printed in the party's addresses. Empty: `ipLocal`
    // over the system's interfaces.
    std::function<QFuture<std::optional<QString>>()> buscarIp;
    // Tried in turn. 8771 is left out: it is the phone microphone's only
    // port.
    std::vector<quint16> puertos = {8770, 8772, 8773, 8774, 8775, 8776, 8777, 8778, 8779};
    QHostAddress escucha = QHostAddress::AnyIPv4;
    LimitesServidor limites;
    qsizetype maxCuerpo = 4096;
    // The library's count of changes (Biblioteca::version): while it answers
    // the value the song list was read at, the list and its answer are kept
    // and `canciones` is not asked again. Empty: asked at every use.
    std::function<quint64()> versionCanciones;
};

class Fiesta : public QObject {
    Q_OBJECT
  public:
    using Turnop = std::shared_ptr<Turno>;
    using Canciones = std::function<std::vector<CancionFiesta>()>;

    // Draws both tokens; the server is not open yet. `canciones` is asked
    // again at every use, or only after a change of `versionCanciones`.
    explicit Fiesta(Canciones canciones, OpcionesFiesta opciones = {}, QObject* padre = nullptr);
    ~Fiesta() override;

    const QString& fichaInvitado() const { return fichaInvitado_; }
    const QString& fichaAnfitrion() const { return fichaAnfitrion_; }
    // The owner of the turns added on the party screen.
    QString clienteAnfitrion() const { return QStringLiteral("anfitrion-") + fichaAnfitrion_; }

    const std::vector<Turnop>& turnos() const { return turnos_; }
    const std::vector<PuntosFiesta>& ranking() const { return ranking_; }
    const Turnop& actual() const { return actual_; }
    bool pausado() const { return pausado_; }
    std::vector<CancionFiesta> canciones() const { return lista().canciones; }

    // The waiting turns in play order: raised first, then more votes, then
    // earlier sign-up. A copy: changing it changes nothing.
    std::vector<Turnop> cola() const;

    // Every refused action throws ErrorFiesta and changes nothing; a failure
    // of `canciones` reaches the caller unchanged.
    Turnop apuntar(const QString& cancion, const QString& nombre, const QString& cliente,
                   VozRapida voz = VozRapida::original, int ajuste = 0);
    void votar(int turno, const QString& cliente);
    void quitar(int turno, const QString& cliente, bool anfitrion);
    void cambiarTono(int turno, const QString& cliente, std::optional<int> ajuste, bool anfitrion,
                     std::optional<VozRapida> voz);
    void subir(int turno);
    // Applies the order, notifies, and emits it on `orden` from the event
    // loop (never inside this call); with no listener it is lost.
    void ordenar(Orden orden);
    Turnop siguiente();
    void terminar();
    void anotar(const QString& nombre, const QString& titulo, int total);

    // This computer's address on the home network: the first private IPv4
    // address (10/8, 172.16/12, 192.168/16) of a non-loopback interface,
    // those beginning "192.168." first; none when there is none. A failure
    // of the listing is carried by the future.
    static QFuture<std::optional<QString>> ipLocal(const ListadoRed& listado = interfacesSistema);

    // Opens the web server on the first free port of the options. Does
    // nothing while it runs. The future fails with ErrorFiesta.
    QFuture<void> abrir();
    std::optional<QString> direccion() const;
    std::optional<QString> direccionAnfitrion() const;
    std::optional<quint16> puerto() const;
    const std::optional<QString>& ip() const { return ip_; }
    // Connections the server holds open now.
    int conexiones() const { return servidor_ ? servidor_->conexiones() : 0; }
    // The state answer for one client.
    nlohmann::ordered_json estado(const QString& cliente, bool anfitrion) const;
    // The same answer as compact JSON text, byte for byte `estado(...).dump()`,
    // from pieces kept until the next change: every guest asks for it every
    // 2 seconds, and only "anfitrion", "votado" and "mio" differ between them.
    std::string textoEstado(const QString& cliente, bool anfitrion) const;

    // Closes the server (open connections dropped), ends the orders
    // (`finOrdenes`) and drops every listener. Once.
    void dispose();

    // Turns a name into what a turn keeps: control characters out, trimmed,
    // at most 24 UTF-16 units.
    static QString _limpiar(const QString& nombre);

  Q_SIGNALS:
    // After every change, synchronously.
    void cambiado();
    void orden(Orden orden);
    void finOrdenes();

  private:
    QString ficha(int largo);
    Turnop buscar(int id) const;
    void avisar() {
        piezas_.reset();
        Q_EMIT cambiado();
    }
    void abrirEn(const std::optional<QString>& ip);
    // The song list and the answer of `canciones` made from it, read again
    // when the library's version moved (or at every call without one).
    struct ListaCanciones {
        quint64 version = 0;
        std::vector<CancionFiesta> canciones;
        std::optional<QByteArray> respuesta;  // {"canciones": [...]}, made once asked
    };
    ListaCanciones& lista() const;
    const QByteArray& respuestaCanciones() const;
    void _atender(std::shared_ptr<IntercambioHttp> intercambio);
    void atenderAccion(const std::shared_ptr<IntercambioHttp>& intercambio, const QString& accion,
                       const QString& cliente, bool anfitrion);

    Canciones canciones_;
    OpcionesFiesta opciones_;
    QString fichaInvitado_;
    QString fichaAnfitrion_;
    std::vector<Turnop> turnos_;
    std::vector<PuntosFiesta> ranking_;
    Turnop actual_;
    bool pausado_ = false;
    int siguienteId_ = 1;
    int secuencia_ = 0;
    std::unique_ptr<ServidorHttp> servidor_;
    std::optional<QString> ip_;
    bool dispuesta_ = false;

    // The state answer's text around the per-client members, made on the
    // first request after a change.
    struct PiezasEstado {
        std::string cabeza;  // from "actual" to the opening of "cola"
        struct Pieza {
            Turnop turno;
            std::string antes;    // up to "votado":
            std::string despues;  // after "mio"'s value
        };
        std::vector<Pieza> cola;
        std::string pie;  // from the end of "cola" to the end
    };
    mutable std::optional<PiezasEstado> piezas_;
    mutable std::optional<ListaCanciones> lista_;
};
