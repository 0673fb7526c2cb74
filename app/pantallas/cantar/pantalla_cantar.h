// The singing screen: one song sung with the engine, alone or as a party
// turn. The behaviour is the state's (EstadoCantar); this widget finds the
// environment, runs the per-frame ticker, shows the title bar and either the
// view or the text of a song that failed to open.
#pragma once

#include <memory>

#include "comun/pantalla.h"
#include "pantallas/cantar/estado_cantar.h"
#include "paquete/cancion.h"

class BarraSuperior;
class CierreToma;
class Entorno;
class MotorNucleo;
class QLabel;
class QStackedWidget;
class Ticker;
class VistaCantar;
class VistaFiesta;

class PantallaCantar : public Pantalla {
    Q_OBJECT
  public:
    // `turno` only for a party turn (not owned; outlives the screen).
    // `motor` replaces the environment's engine (null: the environment's).
    explicit PantallaCantar(Cancion cancion, TurnoCantar* turno = nullptr,
                            MotorNucleo* motor = nullptr, QWidget* padre = nullptr);
    ~PantallaCantar() override;

    void retraducir() override;

    // Null until the screen was first shown, and when no engine could be made.
    EstadoCantar* estado() const { return estado_.get(); }
    const Cancion& cancion() const { return cancion_; }
    Ticker* ticker() const { return ticker_; }
    CierreToma* cierre() const { return cierre_.get(); }
    BarraSuperior* barra() const { return barra_; }
    // The layout and controls; null before the start and in a party turn.
    VistaCantar* vista() const { return vistaCantar_; }
    // The party view; null before the start and outside a party turn.
    VistaFiesta* vistaFiesta() const { return vistaFiesta_; }
    // The text shown in place of the view (empty while the view shows).
    QString textoError() const;

  Q_SIGNALS:
    // Every rebuild of the state; the view repaints on it.
    void cambiado();

  private:
    void alActivar(bool activa);
    void arrancar();
    void reconstruir();
    // The end of a take, after the frame that saw it.
    void finToma(const FinToma& fin);
    void elegirFrase(std::function<void(std::optional<int>)> respuesta);
    void salir();
    QWidget* crearVista();

    Cancion cancion_;
    TurnoCantar* turno_;
    MotorNucleo* motorFijo_;
    void alEncontrarEntorno(Entorno& e) override;

    Entorno* entorno_ = nullptr;
    std::unique_ptr<EstadoCantar> estado_;
    // The end of a take: attempt, result dialog, party card.
    std::unique_ptr<CierreToma> cierre_;
    Ticker* ticker_ = nullptr;
    BarraSuperior* barra_ = nullptr;
    QStackedWidget* cuerpo_ = nullptr;
    QWidget* vista_ = nullptr;
    VistaCantar* vistaCantar_ = nullptr;
    VistaFiesta* vistaFiesta_ = nullptr;
    QLabel* error_ = nullptr;
    QString errorMotor_;
    bool iniciada_ = false;
};
