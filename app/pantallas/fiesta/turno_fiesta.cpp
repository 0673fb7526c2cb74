/*
 * Adapts one turn of a party to what the singing screen asks for. The turn is kept for the whole
 * life of the object, while the party is held through a QPointer that becomes null when it is
 * destroyed, so each method that needs the party checks it first and otherwise does nothing or
 * returns an empty value.
 */
#include "pantallas/fiesta/turno_fiesta.h"

#include "comun/registro_fallos.h"

TurnoFiesta::TurnoFiesta(Fiesta& fiesta, Fiesta::Turnop turno)
    : fiesta_(&fiesta), turno_(std::move(turno)) {}

OrdenTurno TurnoFiesta::ordenTurno(Orden o) {
    switch (o) {
        case Orden::pausa:
            return OrdenTurno::pausa;
        case Orden::seguir:
            return OrdenTurno::seguir;
        case Orden::saltar:
            break;
    }
    // Reached by `saltar` and by a value outside the enum, so each path returns an order.
    return OrdenTurno::saltar;
}

std::function<void()> TurnoFiesta::escucharOrdenes(std::function<void(OrdenTurno)> alRecibir) {
    if (!fiesta_) return [] {};
    // The party emits its orders from the event loop, never inside the call
    // that gave them; a disposed party has dropped every listener.
    const QMetaObject::Connection c =
        QObject::connect(fiesta_.data(), &Fiesta::orden, fiesta_.data(),
                         [alRecibir = std::move(alRecibir)](Orden o) {
                             vigilar("fiesta.orden", [&] { alRecibir(ordenTurno(o)); });
                         });
    // Only the connection handle is captured, so calling this after the party has gone does no
    // harm.
    return [c] { QObject::disconnect(c); };
}

void TurnoFiesta::anotar(const QString& nombre, const QString& titulo, int total) {
    if (fiesta_) fiesta_->anotar(nombre, titulo, total);
}

// Places count from 1, and 0 means not found. With Ana 900 and Luis 850, asking for Luis and 850
// gives 2; of two identical entries the first one counts.
int TurnoFiesta::puesto(const QString& nombre, int total) const {
    if (!fiesta_) return 0;
    const auto& r = fiesta_->ranking();
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i].nombre == nombre && r[i].total == total) return static_cast<int>(i) + 1;
    return 0;
}

std::optional<TurnoCantar::Proximo> TurnoFiesta::proximo() const {
    if (!fiesta_) return std::nullopt;
    const std::vector<Fiesta::Turnop> cola = fiesta_->cola();
    if (cola.empty()) return std::nullopt;
    return Proximo{cola.front()->nombre, cola.front()->titulo};
}

std::optional<QString> TurnoFiesta::direccion() const {
    if (!fiesta_) return std::nullopt;
    return fiesta_->direccion();
}
