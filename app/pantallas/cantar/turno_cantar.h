// A party turn as the singing screen sees it: who sings with which voice and
// key adjustment, the host's orders, and the night's ranking. The party
// model implements it for its current turn; tests stand in for it.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "practica/voz_rapida.h"

// The host's orders to the singing screen, in the party's order.
enum class OrdenTurno { pausa, seguir, saltar };

// UI thread, every method.
class TurnoCantar {
  public:
    virtual ~TurnoCantar() = default;

    // The singer's name, the quick voice chosen and the key adjustment
    // (-6..6) of the turn.
    virtual QString nombre() const = 0;
    virtual VozRapida voz() const = 0;
    virtual int ajuste() const = 0;

    // Subscribes to the host's orders. Delivery is asynchronous (never inside
    // the call that gave the order); the answer cancels the subscription.
    virtual std::function<void()> escucharOrdenes(std::function<void(OrdenTurno)> alRecibir) = 0;

    // Enters a scored turn in the night's ranking.
    virtual void anotar(const QString& nombre, const QString& titulo, int total) = 0;
    // 1 + the position of the first ranking entry with that name and total;
    // 0 when there is none.
    virtual int puesto(const QString& nombre, int total) const = 0;

    // For the party view, read at every rebuild: the next waiting turn's
    // singer and song title, and the guests' address while the party's web
    // server runs. None by default.
    struct Proximo {
        QString nombre;
        QString titulo;
    };
    virtual std::optional<Proximo> proximo() const { return std::nullopt; }
    virtual std::optional<QString> direccion() const { return std::nullopt; }
};
