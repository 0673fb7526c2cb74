// What the settings screen's controls change, apart from its widgets: each
// writes the environment's settings record and saves it (which announces the
// change, and the screen shows it), and reaches the engine where a setting
// acts at once. UI thread.
#pragma once

#include <QString>
#include <optional>

class Entorno;

class LogicaAjustes {
  public:
    explicit LogicaAjustes(Entorno& entorno) : entorno_(entorno) {}

    // None: the system's language.
    void elegirIdioma(const std::optional<QString>& codigo);
    void elegirDificultad(int valor);
    // The echo canceller and the monitoring level follow at once. False when
    // no engine can be made: the record keeps the value, unsaved (the next
    // save writes it).
    bool cambiarSinCascos(bool on);
    // Step `paso` of the monitoring slider, heard at once. While the slider is
    // dragged the change is only announced; otherwise it is saved. False when
    // no engine can be made (the record keeps the level, unsaved).
    bool moverRetorno(int paso, bool arrastrando);
    // The end of a drag saves what it left.
    void soltarRetorno();
    void cambiarSubida(bool on);
    // A reliable calibration result (seconds) for the microphone in use.
    void guardarLatencia(double segundos);

  private:
    Entorno& entorno_;
};
