// The TV library server: a TV app on the home network finds this computer
// by a UDP datagram, pairs once with the four-digit code the settings screen
// shows, lists the library and downloads any song as a song package. Plain
// HTTP on every IPv4 address; everything on the application's event loop.
//
// Codes: ten wrong codes in a row renew the code, and each renewal starts a
// pause in which every pairing attempt is refused unchecked and uncounted
// (30 s, doubled at every renewal up to 15 min, back to the start once a TV
// pairs): a four-digit code alone falls to a brute force in minutes.
//
// Listing: reading the library opens every song's manifest (about 70 ms for
// 2000 songs), too slow to repeat for each request. The server keeps its
// last listing: the song folders in library order, the first folder of
// each id, and the song list answer once made. Given the library's count
// of changes (`versionCanciones`), the listing is kept while the count
// stands and read again once it moves; without it, every song list request
// lists afresh. A download opens the requested song's folder straight from
// the kept listing, and lists again only when that folder no longer holds a
// song of that id that the library would list (removed, replaced, broken)
// or, with no count to tell, when the id is not in it. The requested id is
// only ever a key: no path is made from it.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "comun/codigo_emparejado.h"
#include "comun/servidor_http.h"
#include "paquete/cancion.h"
#include "tele/tele_emparejada.h"

class RespondedorDescubrimiento;

struct OpcionesTele {
    std::vector<quint16> puertos = {8773, 8774, 8775, 8776, 8777, 8778, 8779, 8780, 8781, 8782};
    quint16 puertoDescubrimiento = 8774;  // UDP
    QHostAddress escucha = QHostAddress::AnyIPv4;
    LimitesServidor limites;
    qsizetype maxCuerpo = 1024;  // pairing bodies
    // The library's count of changes (Biblioteca::version); empty: none.
    std::function<quint64()> versionCanciones;
    std::chrono::milliseconds pausaInicial{30'000};
    std::chrono::milliseconds pausaMaxima{15 * 60'000};
    // Empty: the system's host name.
    QString nombreEquipo;
};

class ServidorTele : public QObject {
    Q_OBJECT
  public:
    using Canciones = std::function<std::vector<Cancion>()>;

    // A closed server with a fresh code. `carpeta` holds teles.json.
    ServidorTele(Canciones canciones, QString carpeta, OpcionesTele opciones = {},
                 QObject* padre = nullptr);
    ~ServidorTele() override;

    // Binds the first free HTTP port, then the discovery socket (its failure
    // is ignored). Nothing when running. Throws ErrorTele when no port is
    // free, with the last socket failure's text; nothing is left bound.
    void abrir();
    // Closes discovery, the listener and every connection. Harmless when
    // closed.
    void cerrar();
    std::optional<quint16> puerto() const;
    bool descubrimiento() const { return udp_ != nullptr; }
    // The discovery socket's port, or 0 when it is not bound.
    quint16 puertoDescubrimiento() const;

    const QString& codigo() const { return codigo_.codigo(); }
    int fallos() const { return codigo_.fallos(); }
    // Paired TVs, read from teles.json at every call (empty when unreadable).
    std::vector<TeleEmparejada> teles() const;
    // Removes every entry with that fingerprint; its token stops working at
    // once.
    void olvidar(const TeleEmparejada& tele);
    // One entry per transfer in progress (a song sent twice at once is in it
    // twice).
    const std::multiset<QString>& enviando() const { return enviando_; }

    // The song package of one song, built in memory: manifest.json, then the
    // manifest's "sha256" files in its order (missing ones and names that
    // are not plain relative paths left out); .opus stored, others deflated.
    // Throws ErrorArchivo/ErrorFormato when the song cannot be read.
    static QByteArray empaquetar(const Cancion& cancion);

  Q_SIGNALS:
    void cambiado();

  private:
    void atender(std::shared_ptr<IntercambioHttp> intercambio);
    void emparejar(const std::shared_ptr<IntercambioHttp>& intercambio);
    void alPedirEmparejar(const std::shared_ptr<IntercambioHttp>& intercambio, QByteArray cuerpo);
    bool autorizado(const PeticionServidor& peticion) const;
    RespuestaServidor listaCanciones();
    // One listing of the library, and the song list's "canciones" array
    // made from it (compact JSON) once asked.
    struct Listado {
        quint64 version = 0;
        std::vector<QString> carpetas;  // in library order
        QHash<QString, QString> porId;  // id -> folder of the first song with that (text) id
        std::optional<std::string> canciones;
    };
    // The kept listing is the library as it stands: the count is given and
    // has not moved since.
    bool vigente() const;
    // A new listing from the function, kept.
    Listado& listar();
    // The first library song with that id (see Listing above); none when the
    // library has no such song.
    std::optional<Cancion> buscar(const QString& id);
    void enviarPaquete(const std::shared_ptr<IntercambioHttp>& intercambio, const QString& id);
    void escribirTeles(const std::vector<TeleEmparejada>& teles);
    QByteArray respuestaDescubrimiento() const;
    QString nombreEquipo() const;
    QString rutaTeles() const;

    Canciones canciones_;
    QString carpeta_;
    OpcionesTele opciones_;
    CodigoEmparejado codigo_;
    std::multiset<QString> enviando_;
    std::optional<Listado> listado_;
    std::unique_ptr<ServidorHttp> http_;
    std::unique_ptr<RespondedorDescubrimiento> udp_;
};
