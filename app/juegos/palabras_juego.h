// The two forms of a lyrics word in the quiz: the comparison form and the
// form shown on an option button.
#pragma once

#include <QString>
#include <string>

// Lower case, without ¿ ? ¡ ! . , ; : ' « » ( ) [ ] … - and the double quote,
// trimmed: "¿Dónde" and "dónde," compare equal.
QString normalizar(const QString& palabra);

// The word without ¿ ? ¡ ! . , ; : « » ( ) … and the double quote; case,
// apostrophes, square brackets and hyphens stay, and it is not trimmed.
QString formaVisible(const QString& palabra);

// Length in characters (code points), as the builders compare words.
int longitudPalabra(const QString& palabra);

// The label of an asked lyrics line: the song id, "@" and the line's start in
// the shortest decimal that reads back as the same number, so two different
// starts never share a label.
QString etiquetaLinea(const QString& id, double inicio);
