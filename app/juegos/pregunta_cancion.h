// Guess the song: a ten-second stretch of a song's accompaniment and up to
// four titles to choose from.
#pragma once

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "juegos/aleatorio.h"
#include "juegos/ficha_juego.h"

struct PreguntaCancion {
    FichaJuego ficha;   // the right song
    double inicio = 0;  // the stretch to play, seconds
    double fin = 0;
    std::vector<FichaJuego> opciones;  // 2 to 4, in display order
    int correcta = 0;                  // position of the right song in `opciones`
};

// Songs with at least one phrase and longer than 30 seconds take part. Songs
// already asked (their ids among `usadas`) are not chosen again until every
// song taking part has been asked. None with fewer than two such songs. Does
// not add to `usadas`.
std::optional<PreguntaCancion> adivinaCancion(const std::vector<FichaJuego>& fichas,
                                              Aleatorio& aleatorio, const QSet<QString>& usadas);
