// The voice-range test without its widget: the two steps, the frame buffer of
// the last four seconds, the live note and the card's hint. The screen owns
// the 50 ms timer and stores the profile; this class talks only to the engine.
#pragma once

#include <QDateTime>
#include <QString>
#include <deque>
#include <optional>

#include "comun/ajustes.h"
#include "nucleo/motor_nucleo.h"
#include "nucleo/trama.h"

// UI thread. Every method that takes the engine may throw what the engine
// throws (ErrorNucleo); the steps done before the throw stay done.
class PruebaVoz {
  public:
    enum class Paso { reposo, grave, agudo };

    static constexpr int kPeriodoMs = 50;
    static constexpr double kVentanaS = 4.0;
    static constexpr int kUltimasTramas = 10;
    static constexpr double kRangoMinimo = 5.0;  // semitones from low to high

    Paso paso() const { return paso_; }
    const std::deque<Trama>& tramas() const { return tramas_; }
    std::optional<double> notaGrave() const { return notaGrave_; }
    std::optional<double> notaActual() const { return notaActual_; }
    const std::optional<QString>& mensaje() const { return mensaje_; }
    void ponerMensaje(std::optional<QString> m) { mensaje_ = std::move(m); }

    // Permission granted: pauses playback, drops the frames already queued,
    // switches the live analysis on and opens step 1 with an empty buffer.
    void empezar(MotorNucleo& motor);
    // The microphone permission was refused: the test does not start.
    void sinPermiso();
    // One timer tick: appends the new frames, keeps the last four seconds
    // and takes the live note from this batch. False when nothing arrived.
    bool leer(MotorNucleo& motor);
    // "Listo": accepts the held note of the buffer for the current step. At
    // the end of step 2 the test ends and the measured profile is answered
    // (dated now); otherwise none, with the step's hint in `mensaje`.
    std::optional<PerfilVoz> listo(MotorNucleo& motor);
    // Ends the test without storing anything: the analysis goes off and the
    // step returns to rest. The low note and the hint stay for the card.
    void cancelar(MotorNucleo& motor);

    // Where "now" comes from (the profile's date); tests pin it.
    void fijarReloj(std::function<QDateTime()> reloj) { reloj_ = std::move(reloj); }

  private:
    Paso paso_ = Paso::reposo;
    std::deque<Trama> tramas_;
    std::optional<double> notaGrave_;
    std::optional<double> notaActual_;
    std::optional<QString> mensaje_;
    std::function<QDateTime()> reloj_ = [] { return QDateTime::currentDateTime(); };
};
