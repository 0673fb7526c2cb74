// One TV paired with this computer, as teles.json keeps it.
#pragma once

#include <QString>

struct TeleEmparejada {
    QString nombre;  // as the TV gave it, cleaned: 1 to 30 UTF-16 units
    QString huella;  // SHA-256 of the TV's token, 64 lower-case hexadecimal digits
    QString fecha;   // moment of pairing, ISO-8601 UTC
};
