/*
 * Converts the singing mode to and from its stored name; the two functions must use the same
 * spellings, or a stored mode would read back as `solo`.
 */
#include "practica/modo.h"

QString nombreModo(Modo modo) {
    switch (modo) {
        case Modo::duo:
            return QStringLiteral("duo");
        case Modo::duelo:
            return QStringLiteral("duelo");
        case Modo::solo:
            break;
    }
    return QStringLiteral("solo");
}

Modo modoDe(const QString& nombre) {
    if (nombre == QLatin1String("duo")) return Modo::duo;
    if (nombre == QLatin1String("duelo")) return Modo::duelo;
    return Modo::solo;
}
