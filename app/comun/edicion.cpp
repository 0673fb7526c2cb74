/*
 * Converts the edition and feature enumerations to text, and an edition text back to its value.
 */
#include "comun/edicion.h"

#ifndef VELISTO_EDICION
// Must be a quoted string literal, because QStringLiteral takes it below.
#define VELISTO_EDICION "pro"
#endif

QString nombre(Edicion e) {
    return e == Edicion::party ? QStringLiteral("party") : QStringLiteral("pro");
}

QString texto(Edicion e) {
    return QStringLiteral("Edicion.") + nombre(e);
}

QString texto(ControlTono c) {
    return c == ControlTono::completo ? QStringLiteral("ControlTono.completo")
                                      : QStringLiteral("ControlTono.sencillo");
}

QString texto(EfectosToma e) {
    return e == EfectosToma::completos ? QStringLiteral("EfectosToma.completos")
                                       : QStringLiteral("EfectosToma.sencillos");
}

// Reads back what nombre() gives, but not the texto() form: "Edicion.party" matches neither name
// and yields pro.
Edicion edicionDe(const QString& texto) {
    const QString t = texto.trimmed().toLower();
    if (t == QLatin1String("party") || t == QLatin1String("velisto-party")) return Edicion::party;
    return Edicion::pro;
}

QString edicionCompilada() {
    return QStringLiteral(VELISTO_EDICION);
}
