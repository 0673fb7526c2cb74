// The my-voice screen: the voice-range test, the progress with the score
// chart and the achievements, three cards in one scrolling column. Rebuilt
// from the environment on every announcement (a saved profile, say).
#pragma once

#include <QPointer>
#include <functional>

#include "comun/pantalla.h"
#include "nucleo/motor_nucleo.h"
#include "pantallas/mi_voz/prueba_voz.h"
#include "pantallas/mi_voz/tarjeta_logros.h"
#include "pantallas/mi_voz/tarjeta_progreso.h"
#include "pantallas/mi_voz/tarjeta_prueba_voz.h"

class Entorno;
class QLabel;
class QTimer;

class PantallaMiVoz : public Pantalla {
    Q_OBJECT
  public:
    explicit PantallaMiVoz(QWidget* padre = nullptr);
    ~PantallaMiVoz() override;

    // The engine the test listens through: by default the environment's
    // (made on first use). Tests hand a scripted one.
    using FuenteMotor = std::function<MotorNucleo&()>;
    void fijarMotor(FuenteMotor fuente) { fuenteMotor_ = std::move(fuente); }
    // The microphone permission question: by default the platform's.
    using Permiso = std::function<void(std::function<void(bool)>)>;
    void fijarPermiso(Permiso permiso) { permiso_ = std::move(permiso); }

    const PruebaVoz& prueba() const { return prueba_; }
    PruebaVoz& prueba() { return prueba_; }
    bool escuchando() const;
    TarjetaProgreso* tarjetaProgreso() const { return progreso_; }

    void retraducir() override;

    // The card's buttons.
    void empezarTest();
    void listo();
    void cancelar();

  public Q_SLOTS:
    // Called by the environment's scope on every announcement.
    void reconstruir();

  private:
    void alEncontrarEntorno(Entorno& e) override;
    MotorNucleo& motor();
    void conPermiso(bool concedido);
    void tic();
    void guardarPerfil(const PerfilVoz& perfil);
    // Stops the timer and switches the analysis off when a test runs.
    void terminar();
    void fallo(const std::exception& e);
    void mostrarPrueba();

    FuenteMotor fuenteMotor_;
    Permiso permiso_;
    PruebaVoz prueba_;
    QTimer* temporizador_ = nullptr;
    QPointer<TarjetaPruebaVoz> tarjetaPrueba_;
    QPointer<TarjetaProgreso> progreso_;
    QPointer<TarjetaLogros> logros_;
    QLabel* titulo_ = nullptr;
};
