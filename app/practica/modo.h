// The singing mode of a take.
#pragma once

#include <QString>

enum class Modo { solo, duo, duelo };

// The member's name, as the history stores it.
QString nombreModo(Modo modo);
// The member of that name; any other text gives `solo`.
Modo modoDe(const QString& nombre);
