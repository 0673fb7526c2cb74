// The take-effect controls of the take result dialog, in the edition's set:
// one studio-sound switch, or a slider per effect with the harmony voices and
// the compressor switch.
#pragma once

#include <QWidget>

#include "comun/edicion.h"
#include "nucleo/efectos.h"

class Interruptor;
class QSlider;
class QButtonGroup;
class QWidget;

// Reverberation 0.25 and echo 0.12 when `activo`, both 0 otherwise.
void ponerSonidoEstudio(Efectos& efectos, bool activo);

// UI thread. Edits the dialog's `Efectos` in place (the record outlives the
// widget); every change is applied at once and announced with `cambiado`.
class ControlesEfectos : public QWidget {
    Q_OBJECT
  public:
    // Sliders run in this many steps over their range; the value kept is the
    // slider position scaled back, so the control is continuous to the eye.
    static constexpr int kPasos = 1000;

    ControlesEfectos(Efectos& efectos, EfectosToma conjunto, QWidget* padre = nullptr);

    // `completos` only (null in the simple set).
    QSlider* correccion() const { return correccion_; }
    QSlider* reverb() const { return reverb_; }
    QSlider* eco() const { return eco_; }
    QSlider* armonia() const { return armonia_; }
    QWidget* filaVoces() const { return filaVoces_; }
    QButtonGroup* voces() const { return voces_; }
    Interruptor* compresor() const { return compresor_; }
    // `sencillos` only.
    Interruptor* sonidoEstudio() const { return sonidoEstudio_; }

  Q_SIGNALS:
    void cambiado();

  private:
    void construirSencillos();
    void construirCompletos();
    QSlider* deslizador(const QString& etiqueta, double maximo, double& valor);

    Efectos& efectos_;
    QSlider* correccion_ = nullptr;
    QSlider* reverb_ = nullptr;
    QSlider* eco_ = nullptr;
    QSlider* armonia_ = nullptr;
    QWidget* filaVoces_ = nullptr;
    QButtonGroup* voces_ = nullptr;
    Interruptor* compresor_ = nullptr;
    Interruptor* sonidoEstudio_ = nullptr;
};
