// The settings screen: interface language, processing program status,
// latency calibration, difficulty, singing without headphones, monitoring
// level, song upload and the about section. Every value is read from the
// environment at each rebuild; the screen keeps only the calibration flow.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "comun/pantalla.h"
#include "pantallas/ajustes/calibracion.h"

class Entorno;
class Interruptor;
class QButtonGroup;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class QWidget;
class SeccionMicro;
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
    // Called by the environment's scope on every announcement.
    void reconstruir();

  private:
    void construir();
    void alActivar(bool activa);
    Entorno* entorno();
    MotorCalibracion& motorCalibracion();

    void elegirIdioma(int indice);
    void calibrar();
    void sondear();
    void elegirDificultad(int valor);
    void cambiarSinCascos(bool on);
    void moverRetorno(int paso);
    void soltarRetorno();
    void cambiarSubida(bool on);
    void terminar();

    Entorno* entorno_ = nullptr;
    FuenteMotor fuenteMotor_;
    std::unique_ptr<MotorCalibracionNucleo> motorNucleo_;
    Calibracion calibracion_;
    QTimer* sondeo_ = nullptr;
    bool actualizando_ = false;  // set while values are put into widgets

    QLabel* titulo_ = nullptr;
    QLabel* idiomaEtiqueta_ = nullptr;
    QComboBox* idioma_ = nullptr;
    QLabel* procesadoTitulo_ = nullptr;
    QLabel* procesadoEstado_ = nullptr;
    QPushButton* programa_ = nullptr;
    std::function<Pantalla*()> preparar_;
    QLabel* latenciaTitulo_ = nullptr;
    QLabel* latenciaNota_ = nullptr;
    QPushButton* calibrar_ = nullptr;
    QLabel* latenciaEstado_ = nullptr;
    QProgressBar* progreso_ = nullptr;
    QLabel* dificultadTitulo_ = nullptr;
    QButtonGroup* dificultad_ = nullptr;
    QRadioButton* radios_[3] = {};
    QLabel* notasDificultad_[3] = {};
    QWidget* filaExperto_ = nullptr;
    QLabel* sinCascosTitulo_ = nullptr;
    QLabel* sinCascosNota_ = nullptr;
    Interruptor* sinCascos_ = nullptr;
    QLabel* retornoTitulo_ = nullptr;
    QLabel* retornoNota_ = nullptr;
    QSlider* retorno_ = nullptr;
    QLabel* retornoValor_ = nullptr;
    SeccionMicro* micro_ = nullptr;
    SeccionTele* tele_ = nullptr;
    QWidget* seccionSubida_ = nullptr;
    QLabel* subidaTitulo_ = nullptr;
    QLabel* subidaNota_ = nullptr;
    Interruptor* subida_ = nullptr;
    QLabel* acercaTitulo_ = nullptr;
    QLabel* acercaTexto_ = nullptr;
};
