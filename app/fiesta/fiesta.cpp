/*
 * Keeps the party's rules in memory: who may add, vote for, alter or remove a turn, which turn
 * comes next and how results rank. Waiting turns sit in one vector in sign-up order; the play
 * order is worked out on demand, and calling the next singer moves a turn from that vector to the
 * current one. Actions check first, change afterwards and then notify, which also discards the
 * cached state text. Disposal ends the server, the orders and the listeners for good.
 */
#include "fiesta/fiesta.h"

#include <QPromise>
#include <QRandomGenerator>
#include <algorithm>

#include "comun/texto_limpio.h"
#include "fiesta/error_fiesta.h"
#include "l10n/idioma.h"

namespace {
// Lower-case letters without i, l and o, then the digits 2 to 9: nothing a
// guest could misread when typing an address.
constexpr char alfabetoFicha[] = "abcdefghjkmnpqrstuvwxyz23456789";
// `sizeof` would give 32, since it also counts the terminating zero.
constexpr int largoAlfabeto = 31;
// 248 = 8 × 31: bytes from 248 up are drawn again, so every character is
// equally likely.
constexpr int limiteAzar = 248;

constexpr int maxTurnos = 100;
constexpr int maxTurnosCliente = 3;
constexpr int maxNombre = 24;

// Sign-up and later changes both pass through here, so a value out of range is pulled to the
// limit, not refused: 9 becomes 6.
int acotar(int ajuste) {
    return std::clamp(ajuste, -6, 6);
}
}  // namespace

Fiesta::Fiesta(Canciones canciones, OpcionesFiesta opciones, QObject* padre)
    : QObject(padre), canciones_(std::move(canciones)), opciones_(std::move(opciones)) {
    // Must be set before the tokens are drawn. The guest's token takes the first 6 accepted bytes,
    // the host's the next 12.
    if (!opciones_.azar)
        opciones_.azar = [] { return static_cast<quint8>(QRandomGenerator::system()->generate()); };
    fichaInvitado_ = ficha(6);
    fichaAnfitrion_ = ficha(12);
}

Fiesta::~Fiesta() {
    // The server's handler holds a bare pointer to this party, so it is closed while the members
    // still exist.
    if (servidor_) servidor_->cerrar();
}

QString Fiesta::ficha(int largo) {
    QString f;
    f.reserve(largo);
    while (f.size() < largo) {
        const int b = opciones_.azar();
        // Byte 247 gives 247 % 31 = 30, the last character; 250 is skipped and another byte drawn.
        if (b >= limiteAzar) continue;
        f.append(QLatin1Char(alfabetoFicha[b % largoAlfabeto]));
    }
    return f;
}

QString Fiesta::_limpiar(const QString& nombre) {
    return limpiarTexto(nombre, maxNombre);
}

Fiesta::Turnop Fiesta::buscar(int id) const {
    for (const Turnop& t : turnos_)
        if (t->id == id) return t;
    return nullptr;
}

std::vector<Fiesta::Turnop> Fiesta::cola() const {
    std::vector<Turnop> c = turnos_;
    // Sequence numbers are unique, so no two turns tie and an unstable sort is enough. With A (2
    // votes, first), B (2 votes, second) and C (no votes, raised) the order is C, A, B.
    std::sort(c.begin(), c.end(), [](const Turnop& a, const Turnop& b) {
        if (a->subido != b->subido) return a->subido;
        if (a->votos.size() != b->votos.size()) return a->votos.size() > b->votos.size();
        return a->secuencia < b->secuencia;
    });
    return c;
}

Fiesta::Turnop Fiesta::apuntar(const QString& cancion, const QString& nombre,
                               const QString& cliente, VozRapida voz, int ajuste) {
    const std::vector<CancionFiesta>& lista = this->lista().canciones;
    const auto c = std::find_if(lista.begin(), lista.end(),
                                [&](const CancionFiesta& s) { return s.id == cancion; });
    if (c == lista.end()) throw ErrorFiesta(l10n::tr().esaCancionNoEstaBiblioteca());
    const QString limpio = _limpiar(nombre);
    if (limpio.isEmpty()) throw ErrorFiesta(l10n::tr().escribeTuNombre());
    if (turnos_.size() >= maxTurnos) throw ErrorFiesta(l10n::tr().colaEstaLlena());
    // Only waiting turns count: a client with three may add another once one of them is called.
    const auto propios = std::count_if(turnos_.begin(), turnos_.end(),
                                       [&](const Turnop& t) { return t->cliente == cliente; });
    if (propios >= maxTurnosCliente) throw ErrorFiesta(l10n::tr().yaTienesCancionesColaEspera());

    auto t = std::make_shared<Turno>();
    // The checks above leave the party untouched, so a refused sign-up uses up no id.
    t->id = siguienteId_++;
    t->cancion = c->id;
    t->titulo = c->titulo;
    t->nombre = limpio;
    t->cliente = cliente;
    t->secuencia = secuencia_++;
    t->voz = voz;
    t->ajuste = acotar(ajuste);
    turnos_.push_back(t);
    avisar();
    return t;
}

void Fiesta::votar(int turno, const QString& cliente) {
    const Turnop t = buscar(turno);
    if (!t) throw ErrorFiesta(l10n::tr().eseTurnoYaNoEsta());
    if (t->cliente == cliente) throw ErrorFiesta(l10n::tr().noPuedesVotarteTiMismo());
    // A second vote by the same client takes the first one back: `erase` answers 0 only when there
    // was none.
    if (!t->votos.erase(cliente)) t->votos.insert(cliente);
    avisar();
}

void Fiesta::quitar(int turno, const QString& cliente, bool anfitrion) {
    const Turnop t = buscar(turno);
    // A turn already gone is no error here, so removing twice is harmless.
    if (!t) return;
    if (!anfitrion && t->cliente != cliente)
        throw ErrorFiesta(l10n::tr().soloPuedesQuitarTusTurnos());
    std::erase(turnos_, t);
    avisar();
}

void Fiesta::cambiarTono(int turno, const QString& cliente, std::optional<int> ajuste,
                         bool anfitrion, std::optional<VozRapida> voz) {
    const Turnop t = buscar(turno);
    if (!t) throw ErrorFiesta(l10n::tr().eseTurnoYaNoEsta());
    if (!anfitrion && t->cliente != cliente)
        throw ErrorFiesta(l10n::tr().soloPuedesCambiarTusTurnos());
    if (voz) t->voz = *voz;
    if (ajuste) t->ajuste = acotar(*ajuste);
    avisar();
}

void Fiesta::subir(int turno) {
    const Turnop t = buscar(turno);
    if (!t) return;
    // Clearing the others first keeps at most one turn raised.
    for (const Turnop& o : turnos_) o->subido = false;
    t->subido = true;
    avisar();
}

void Fiesta::ordenar(Orden o) {
    if (o == Orden::pausa) pausado_ = true;
    if (o == Orden::seguir) pausado_ = false;
    // Posted, so a listener never runs inside this call; after `dispose`
    // nobody listens any more and the order is lost.
    QMetaObject::invokeMethod(
        this, [this, o] { Q_EMIT orden(o); }, Qt::QueuedConnection);
    avisar();
}

Fiesta::Turnop Fiesta::siguiente() {
    const std::vector<Turnop> c = cola();
    actual_ = c.empty() ? nullptr : c.front();
    // The vector holds waiting turns only; left in it, the current turn would be called again.
    if (actual_) std::erase(turnos_, actual_);
    pausado_ = false;
    avisar();
    return actual_;
}

void Fiesta::terminar() {
    actual_ = nullptr;
    avisar();
}

void Fiesta::anotar(const QString& nombre, const QString& titulo, int total) {
    ranking_.push_back({nombre, titulo, total});
    // Stable, so among equal totals the earlier result stays ahead.
    std::stable_sort(
        ranking_.begin(), ranking_.end(),
        [](const PuntosFiesta& a, const PuntosFiesta& b) { return a.total > b.total; });
    avisar();
}

QFuture<std::optional<QString>> Fiesta::ipLocal(const ListadoRed& listado) {
    QPromise<std::optional<QString>> promesa;
    // The listing runs inside this call, so the future is already finished when it is returned.
    promesa.start();
    try {
        std::vector<QHostAddress> primeros, otros;
        for (const InterfazRed& i : listado()) {
            if (i.bucle) continue;
            for (const QHostAddress& d : i.direcciones) {
                bool ok = false;
                const quint32 v4 = d.toIPv4Address(&ok);
                if (!ok || d.isLoopback() || d.isLinkLocal()) continue;
                const int a = v4 >> 24, b = (v4 >> 16) & 0xff;
                const bool privada =
                    a == 10 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31);
                if (!privada) continue;
                (a == 192 && b == 168 ? primeros : otros).push_back(d);
            }
        }
        primeros.insert(primeros.end(), otros.begin(), otros.end());
        std::optional<QString> ip;
        if (!primeros.empty()) ip = QHostAddress(primeros.front().toIPv4Address()).toString();
        promesa.addResult(ip);
    } catch (...) {
        promesa.setException(std::current_exception());
    }
    promesa.finish();
    return promesa.future();
}

void Fiesta::dispose() {
    if (dispuesta_) return;
    dispuesta_ = true;
    // Deleted later: dispose may run inside one of the server's own calls.
    if (servidor_) {
        servidor_->cerrar();
        // Ownership is released first, as the smart pointer would otherwise delete the server as
        // well.
        servidor_.release()->deleteLater();
    }
    // Emitted before the disconnection below, or no listener would hear it.
    Q_EMIT finOrdenes();
    disconnect(this, nullptr, nullptr, nullptr);
}
