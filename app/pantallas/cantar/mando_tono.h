// The key control of the controls panel, in the edition's kind: `completo`
// is the labelled slider from -6 to 6 in 12 steps (a drag plays each value
// without storing it, the release stores once); `sencillo` is a minus
// button, the key text and a plus button (each press stores).
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "comun/edicion.h"

class ControlDeslizador;
class QLabel;
class QToolButton;

class MandoTono : public QWidget {
    Q_OBJECT
  public:
    explicit MandoTono(ControlTono tipo, QWidget* padre = nullptr);

    // The key the user asked for, in whole semitones, and whether to
    // remember it for the song.
    std::function<void(int semitonos, bool recordar)> alPoner;

    // The key shown and the take lock (the control is disabled under it).
    void poner(double tono, bool bloqueado);

    // "Original" for 0, "+2", "-3".
    static QString textoTono(double tono);

    ControlTono tipo() const { return tipo_; }
    ControlDeslizador* deslizador() const { return deslizador_; }
    QToolButton* menos() const { return menos_; }
    QToolButton* mas() const { return mas_; }
    QLabel* texto() const { return texto_; }

  private:
    ControlTono tipo_;
    double tono_ = 0;
    ControlDeslizador* deslizador_ = nullptr;
    QToolButton* menos_ = nullptr;
    QToolButton* mas_ = nullptr;
    QLabel* texto_ = nullptr;
};
