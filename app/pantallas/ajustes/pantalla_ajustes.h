// The settings screen: interface language, processing program status,
// latency calibration, difficulty, singing without headphones, monitoring
// level, song upload and the about section. Every value is read from the
// environment at each rebuild; the screen keeps only the calibration flow.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "comun/pantalla.h"
#include "pantallas/ajustes/calibracion.h"
#include "pantallas/ajustes/logica_ajustes.h"

class Entorno;
class QLabel;
class QTimer;
class SeccionAcerca;
class SeccionDificultad;
class SeccionIdioma;
class SeccionLatencia;
class SeccionMicro;
class SeccionProcesado;
class SeccionRetorno;
class SeccionSinCascos;
class SeccionSubida;
class SeccionTele;

class PantallaAjustes : public Pantalla {
    Q_OBJECT
  public:
    // Pushed by the library screen; the environment is found through the
    // scope above the navigation stack once the screen is on it.
    explicit PantallaAjustes(QWidget* padre = nullptr);
    ~PantallaAjustes() override;

    // What the calibration talks to: by default the environment's engine
    // (made on first use). Tests hand a scripted one.
    using FuenteMotor = std::function<MotorCalibracion&()>;
    void fijarMotorCalibracion(FuenteMotor fuente) { fuenteMotor_ = std::move(fuente); }

    // The processing set-up screen (not in its first-start form), opened as a
    // further page by "Programa y modelos". The button shows once it is set.
    void ponerPreparar(std::function<Pantalla*()> preparar);

    void retraducir() override;
    const Calibracion& calibracion() const { return calibracion_; }
    SeccionMicro* seccionMicro() const { return micro_; }

  public Q_SLOTS:
    // Shows the settings anew; called on every change the environment announces.
    void reconstruir();

  private:
    void construir();
    void alActivar(bool activa);
    void alEncontrarEntorno(Entorno& e) override;
    // The settings logic, once the environment is found.
    LogicaAjustes* logica();
    MotorCalibracion& motorCalibracion();

    void calibrar();
    void sondear();
    void terminar();

    Entorno* entorno_ = nullptr;
    std::optional<LogicaAjustes> logica_;
    FuenteMotor fuenteMotor_;
    std::unique_ptr<MotorCalibracionNucleo> motorNucleo_;
    Calibracion calibracion_;
    QTimer* sondeo_ = nullptr;

    std::function<Pantalla*()> preparar_;

    // One widget per section, top to bottom.
    QLabel* titulo_ = nullptr;
    SeccionIdioma* idioma_ = nullptr;
    SeccionProcesado* procesado_ = nullptr;
    SeccionLatencia* latencia_ = nullptr;
    SeccionDificultad* dificultad_ = nullptr;
    SeccionSinCascos* sinCascos_ = nullptr;
    SeccionRetorno* retorno_ = nullptr;
    SeccionMicro* micro_ = nullptr;
    SeccionTele* tele_ = nullptr;
    SeccionSubida* subida_ = nullptr;
    SeccionAcerca* acerca_ = nullptr;
};
