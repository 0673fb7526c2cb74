/*
 * Keeps a quiz's points in a list parallel to the names, with the turn counter choosing who
 * receives them.
 */
#include "juegos/marcador.h"

#include <algorithm>
#include <cmath>

int puntosAcierto(std::chrono::microseconds transcurrido) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(transcurrido).count();
    // For 2500999 microseconds, ms is 2500 and the extra 37.5, which rounds to 38, giving 138
    // points. The clamp stops slow answers from going below 100.
    const double extra = std::clamp(50.0 * (1.0 - static_cast<double>(ms) / 10000.0), 0.0, 50.0);
    return 100 + static_cast<int>(std::lround(extra));
}

Marcador::Marcador(QStringList jugadores)
    : jugadores_(std::move(jugadores)), puntos_(jugadores_.size(), 0) {}

int Marcador::jugadorActual() const {
    // With three players and four answers given, 4 % 3 is 1, the second player.
    return jugadores_.isEmpty() ? 0 : turno_ % static_cast<int>(jugadores_.size());
}

void Marcador::responder(bool acierto, std::chrono::microseconds transcurrido) {
    if (acierto && !puntos_.empty()) puntos_[jugadorActual()] += puntosAcierto(transcurrido);
    ++turno_;
}

std::vector<std::pair<QString, int>> Marcador::clasificacion() const {
    std::vector<std::pair<QString, int>> r;
    for (qsizetype i = 0; i < jugadores_.size(); ++i) r.emplace_back(jugadores_[i], puntos_[i]);
    std::stable_sort(r.begin(), r.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return r;
}
