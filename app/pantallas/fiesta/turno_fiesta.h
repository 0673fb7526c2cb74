// The party's current turn as the singing screen sees it: the singer, voice
// and key adjustment read from the turn as it stands, the host's orders from
// the party's stream, the ranking, the next waiting turn and the guests'
// address read from the party at every call.
#pragma once

#include <QPointer>

#include "fiesta/fiesta.h"
#include "pantallas/cantar/turno_cantar.h"

// UI thread. The party may be disposed while the screen is open: the orders
// stop and the queue reads empty.
class TurnoFiesta : public TurnoCantar {
  public:
    TurnoFiesta(Fiesta& fiesta, Fiesta::Turnop turno);

    QString nombre() const override { return turno_->nombre; }
    VozRapida voz() const override { return turno_->voz; }
    int ajuste() const override { return turno_->ajuste; }
    std::function<void()> escucharOrdenes(std::function<void(OrdenTurno)> alRecibir) override;
    void anotar(const QString& nombre, const QString& titulo, int total) override;
    int puesto(const QString& nombre, int total) const override;
    std::optional<Proximo> proximo() const override;
    std::optional<QString> direccion() const override;

    const Fiesta::Turnop& turno() const { return turno_; }

    static OrdenTurno ordenTurno(Orden o);

  private:
    QPointer<Fiesta> fiesta_;
    Fiesta::Turnop turno_;
};
