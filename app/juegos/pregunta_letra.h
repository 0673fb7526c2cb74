// Complete the lyrics: the song plays with its voice up to a lyrics line, and
// the players pick the line's missing word among up to four.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "juegos/aleatorio.h"
#include "juegos/ficha_juego.h"

struct PreguntaLetra {
    FichaJuego ficha;
    LineaJuego linea;
    int oculta = 0;        // position of the hidden word in `linea.palabras`
    QStringList opciones;  // 2 to 4 shown forms, in display order
    int correcta = 0;      // position of the right word in `opciones`

    // The words before and after the hidden one, joined by single blanks.
    QString antes() const;
    QString despues() const;
};

// A line of at least four words starting after 4 s whose label
// (`etiquetaLinea`) is not among `usadas`, chosen at random; its longest word
// (by normalised length, the earliest on ties) is hidden. The distractors are
// words of the whole library closest in length. None when no line is left,
// when the hidden word has fewer than 3 characters, or when fewer than two
// options can be made. Does not add to `usadas`.
std::optional<PreguntaLetra> completaLetra(const std::vector<FichaJuego>& fichas,
                                           Aleatorio& aleatorio, const QSet<QString>& usadas);
