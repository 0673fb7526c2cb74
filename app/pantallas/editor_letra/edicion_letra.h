// The lyrics editor's model, apart from its widget: the lyrics being edited,
// nudges, the correction rule, the current and chosen lines, and whether
// anything is unsaved.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "paquete/letra.h"

// UI thread. Edits the lyrics in place for the life of the screen; nothing
// touches the song folder until the screen saves.
class EdicionLetra {
  public:
    // How far before a line "listen from here" starts, in seconds.
    static constexpr double kAntesEscucha = 1.0;
    // One nudge of the arrows, in seconds.
    static constexpr double kPaso = 0.1;

    explicit EdicionLetra(Letra letra = {});

    const Letra& letra() const { return letra_; }
    int numLineas() const { return static_cast<int>(letra_.lineas.size()); }
    const Linea& linea(int i) const { return letra_.lineas.at(static_cast<size_t>(i)); }

    bool cambios() const { return cambios_; }
    // The lyrics were written: nothing is unsaved any more.
    void guardada() { cambios_ = false; }

    // The line tapped last.
    std::optional<int> elegida() const { return elegida_; }
    void elegir(int i) { elegida_ = i; }

    // The first line, in list order, with inicio <= pos < fin; none when no
    // line holds the position (or it is not a number).
    std::optional<int> lineaActual(double pos) const;

    // Shifts the line and each of its words by `delta` seconds and marks it.
    // The start stays at or above 0 and between its neighbours' starts: the
    // shift stops there (a line out of order in the file moves only towards
    // order), so the singing screen meets the lines in order. Answers
    // whether the line moved; a shift that stops at once changes and marks
    // nothing.
    bool mover(int i, double delta);
    // "Start here": the line's start goes to `pos` (within the same bounds),
    // its words keep their distances.
    bool empezarAqui(int i, double pos) { return mover(i, pos - linea(i).inicio); }
    // Whether the arrows can still move the line earlier or later.
    bool puedeAdelantar(int i) const;
    bool puedeRetrasar(int i) const;

    // The correction dialog's answer: none (dismissed) and a text that,
    // trimmed, equals the line's change nothing. Answers whether the line
    // changed.
    bool corregir(int i, const std::optional<QString>& devuelto);
    // Rewrites the line's text: with as many words as before each word keeps
    // its times and notes and takes the new text; otherwise new words share
    // the line's span in proportion to their lengths (UTF-16 code units),
    // with no notes. Blank text changes nothing. Answers whether it changed.
    bool cambiarTexto(int i, const QString& texto);

    // Where "listen from here" seeks: a second before the line, not below 0.
    static double inicioEscucha(const Linea& l);

  private:
    void marcar(int i);
    // The lowest and the highest start line `i` may take.
    double inicioMinimo(int i) const;
    double inicioMaximo(int i) const;

    Letra letra_;
    bool cambios_ = false;
    std::optional<int> elegida_;
};

// The leave dialog's answer.
enum class RespuestaSalida { ninguna, descartar, guardar };

// Whether the editor may go after the leave dialog answered `respuesta`.
// Dismissed: stay. "Discard": go. "Save": `guardar` runs first and the editor
// goes only when it succeeded; a failure (an exception) keeps the editor and
// its edits, with the failure's text in `fallo`, so that edits are never
// dropped silently.
bool resolverSalida(RespuestaSalida respuesta, const std::function<void()>& guardar,
                    QString* fallo);
