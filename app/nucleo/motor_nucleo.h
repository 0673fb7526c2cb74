// The engine as a screen drives it: playback, the reference, takes, listening
// and the external microphone. `Nucleo` implements it over the core; tests
// script it (tests/soporte/motor_guion.h), so that the singing screen, the quiz
// snippets and the voice test run without any core library.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

#include "nucleo/resultado.h"
#include "nucleo/trama.h"
#include "paquete/melodia.h"

// UI thread, every method. Failures that the core reports by a result code
// throw ErrorNucleo with the engine's last-error text (marked below).
class MotorNucleo {
  public:
    virtual ~MotorNucleo() = default;

    virtual QString ultimoError() const = 0;

    virtual void cargarPista(int pista, const QString& ruta) = 0;  // throws ErrorNucleo
    virtual void cerrarPista(int pista) = 0;
    virtual void reproducir() = 0;
    virtual void pausar() = 0;
    virtual bool reproduciendo() const = 0;
    // Applied by the core at its next block: a position read right after a
    // seek may still be the old one.
    virtual void buscar(double segundos) = 0;
    virtual double posicion() const = 0;
    virtual double duracion() const = 0;

    virtual void ganancia(int pista, double valor) = 0;
    virtual void retorno(double nivel) = 0;
    virtual void tono(double semitonos) = 0;
    virtual void tempo(double factor) = 0;
    virtual void formantes() = 0;
    virtual void latencia(double segundos) = 0;

    virtual void referencia(const std::vector<NotaRef>& notas,
                            const std::vector<FraseRef>& frases) = 0;  // throws ErrorNucleo
    // A null path records no file. A take starts at the next played block; a
    // pause, seek, key or tempo change or the song's end ends it.
    virtual void tomaIniciar(int dificultad,
                             const std::optional<QString>& ruta) = 0;  // throws ErrorNucleo
    virtual void tomaParar() = 0;
    virtual bool tomaActiva() const = 0;

    virtual void escucha(bool activo) = 0;
    virtual void eco(bool activo) = 0;
    virtual void microExterno(bool activo) = 0;
    virtual void escribirMicroExterno(QByteArrayView bytes) = 0;

    // Every queued analysis frame, oldest first.
    virtual std::vector<Trama> leerTramas() = 0;
    // The running or last take's result with at most `maxFrases` phrases.
    virtual Resultado resultado(int maxFrases = 512) = 0;
};
