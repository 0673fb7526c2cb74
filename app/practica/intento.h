// One scored performance as the attempt history stores it.
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "comun/archivo_json.h"
#include "nucleo/resultado.h"
#include "practica/instante.h"
#include "practica/modo.h"

struct Intento {
    QString cancion;     // song id
    QString titulo;      // song title at the time of singing
    Instante fecha;      // when the attempt ended
    int total = 0;       // points, 0..10000
    int dificultad = 1;  // 0 easy, 1 normal, 2 expert
    double afinacion = 0;
    double ritmo = 0;
    double notasLargas = 0;
    double tono = 0;              // transposition used, semitones
    double tempo = 1;             // speed factor used (1 = normal speed)
    std::optional<QString> toma;  // take file name inside the song's tomas folder
    Modo modo = Modo::solo;
    std::vector<int> estrellas;  // stars 0..5 of each phrase result, in phrase order
    // Duet and duel: each singer's name with the mean phrase score in percent,
    // in the order given. Empty for solo.
    std::vector<std::pair<QString, int>> cantantes;

    // A new attempt from a take's result, ended at `fecha`.
    static Intento de(const Resultado& resultado, const QString& cancion, const QString& titulo,
                      int dificultad, Modo modo, double tempo, double tono,
                      const std::optional<QString>& toma,
                      const std::vector<std::pair<QString, int>>& cantantes,
                      Instante fecha = ahora());

    // Counted attempts (solo, at least 0.95 of normal speed) alone earn medals
    // and take part in a song's best score.
    bool contado() const { return modo == Modo::solo && tempo >= 0.95; }

    // The stored object: the 14 keys in field order.
    Json json() const;
    // Reads a stored object with the defaults of absent keys. Throws
    // ErrorTipoDatos for a missing required key, a value of the wrong type or
    // a date that does not parse.
    static Intento desde(const Json& objeto);
};
