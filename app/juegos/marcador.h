// The scoreboard of one quiz game and the points of a right answer.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <utility>
#include <vector>

// 100 points for a right answer and up to 50 more for speed: 150 at once,
// falling linearly to 100 at 10 seconds (whole milliseconds, truncated).
int puntosAcierto(std::chrono::microseconds transcurrido);

// Players answer in entry order, one question each, starting again from the
// first after the last.
class Marcador {
  public:
    // 1 to 6 names, in entry order; everyone at 0 points.
    explicit Marcador(QStringList jugadores);

    const QStringList& jugadores() const { return jugadores_; }
    const std::vector<int>& puntos() const { return puntos_; }
    // Answers given so far.
    int turno() const { return turno_; }
    // The position of the player whose turn it is.
    int jugadorActual() const;

    // A right answer adds `puntosAcierto` to the current player; either way
    // the turn passes.
    void responder(bool acierto, std::chrono::microseconds transcurrido);

    // Names and points, best first; equal points keep entry order.
    std::vector<std::pair<QString, int>> clasificacion() const;

  private:
    QStringList jugadores_;
    std::vector<int> puntos_;
    int turno_ = 0;
};
