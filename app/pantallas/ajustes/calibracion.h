// The latency calibration flow of the settings screen, apart from its widget:
// start, the 200 ms poll, the stored result and the one message line.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "nucleo/nucleo.h"

// What the flow needs of the engine. The screen hands the environment's
// engine; tests script one.
class MotorCalibracion {
  public:
    virtual ~MotorCalibracion() = default;
    virtual void pausar() = 0;
    virtual bool calibrarIniciar() = 0;
    virtual EstadoCalibracion calibrarEstado() = 0;
    virtual QString ultimoError() = 0;
};

// The environment's engine as the flow sees it.
class MotorCalibracionNucleo : public MotorCalibracion {
  public:
    explicit MotorCalibracionNucleo(Nucleo& n) : n_(n) {}
    void pausar() override { n_.pausar(); }
    bool calibrarIniciar() override { return n_.calibrarIniciar(); }
    EstadoCalibracion calibrarEstado() override { return n_.calibrarEstado(); }
    QString ultimoError() override { return n_.ultimoError(); }

  private:
    Nucleo& n_;
};

// UI thread. The message is kept as a way to write it, not as a text, so that
// a change of the interface language re-reads it in the new language.
class Calibracion {
  public:
    static constexpr int kPeriodoMs = 200;

    // `guardarLatencia` stores a reliable result (seconds) for the microphone
    // in use and saves the settings; it may throw: the flow has then ended
    // with the result in the message, and the exception reaches the caller.
    explicit Calibracion(std::function<void(double)> guardarLatencia);

    // Pauses playback and starts a run. True when it started (the caller then
    // polls every kPeriodoMs); false when the engine refused, with the
    // refusal in the message.
    bool iniciar(MotorCalibracion& motor);
    // One poll. True while the run goes on; false once it ended (the result
    // or the failure is then in the message and the caller stops polling).
    bool sondear(MotorCalibracion& motor);
    // The screen closed: a run still going on in the engine is left unread.
    void cancelar() { calibrando_ = false; }

    bool calibrando() const { return calibrando_; }
    // None while no message was set.
    std::optional<QString> mensaje() const;
    // Another part of the screen reports an error on the same line.
    void ponerMensaje(std::function<QString()> texto) { mensaje_ = std::move(texto); }

    // "Latencia: {ms} ms (dispersión {spread} ms)": milliseconds rounded half
    // away from zero, the spread (already in ms) with one decimal and a point.
    static QString textoResultado(double latenciaS, double dispersionMs);

  private:
    std::function<void(double)> guardarLatencia_;
    std::function<QString()> mensaje_;
    bool calibrando_ = false;
};
