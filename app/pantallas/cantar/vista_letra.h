// The lyrics view: the current line with its words lit as they are reached,
// the waiting time before a distant line, the extra lines (translation,
// pronunciation) under it and the next line. A painted view fed new values
// at each rebuild; all text is painted as plain text.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "pantallas/cantar/reparto.h"
#include "paquete/letra.h"

class VistaLetra : public QWidget {
    Q_OBJECT
  public:
    // The texts to show under a line (by line index); empty for none.
    using ExtraLinea = std::function<QStringList(int linea)>;

    // A line stays current until this long after its end.
    static constexpr double kRetencion = 0.3;
    // A line further ahead than this shows the waiting text instead.
    static constexpr double kEspera = 4.0;

    // What the view shows for one position.
    struct Contenido {
        int linea = -1;                 // index of the current line; -1: nothing shown
        std::optional<QString> canta;   // duo and duel: who sings the current line
        int cantante = 0;               // singer of the current line (0 outside duo and duel)
        std::optional<QString> espera;  // the waiting text, or none
        std::vector<std::pair<QString, bool>> palabras;  // each word and whether it is lit
        QStringList extras;
        std::optional<QString> siguiente;  // the next line, prefixed in duo and duel
    };

    explicit VistaLetra(QWidget* padre = nullptr);

    // The first line whose end + 0.3 s lies after `pos`; -1 when none.
    static int lineaActual(const Letra& letra, double pos);
    static Contenido contenido(const Letra& letra, double pos, const Reparto* reparto,
                               const ExtraLinea& extra);

    // The lyrics (kept until the next call) and the extra-line source.
    void ponerLetra(Letra letra, ExtraLinea extra = {});
    // One rebuild's values; `reparto` only in duo and duel. Repaints only
    // when what is shown changed.
    void poner(double pos, std::optional<Reparto> reparto);
    // Every text size times `escala` (the party view's large display).
    void ponerEscala(double escala);

    const Contenido& actual() const { return actual_; }
    QSize sizeHint() const override { return {800, 150}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    Letra letra_;
    ExtraLinea extra_;
    std::optional<Reparto> reparto_;
    double escala_ = 1.0;
    Contenido actual_;
};
