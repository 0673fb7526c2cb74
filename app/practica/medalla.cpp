/*
 * Ranks an attempt by walking the threshold table, and gives the medals their points and names.
 */
#include "practica/medalla.h"

#include "l10n/idioma.h"
#include "practica/intento.h"

int umbral(Medalla medalla) {
    for (const UmbralMedalla& u : kUmbralesMedalla) {
        if (u.medalla == medalla) return u.puntos;
    }
    // `ninguna` has no row in the table, so it ends here with 0.
    return 0;
}

Medalla medallaDe(const Intento& intento) {
    if (!intento.contado()) return Medalla::ninguna;
    Medalla m = Medalla::ninguna;
    for (const UmbralMedalla& u : kUmbralesMedalla) {
        // The last threshold reached wins, so the table must stay in ascending order: 5200 points
        // set bronze, then silver, and miss 6500.
        if (intento.total >= u.puntos) m = u.medalla;
    }
    if (intento.dificultad == 0 && m > Medalla::bronce) m = Medalla::bronce;
    return m;
}

QString nombreMedalla(Medalla medalla) {
    switch (medalla) {
        case Medalla::oro:
            return QStringLiteral("oro");
        case Medalla::plata:
            return QStringLiteral("plata");
        case Medalla::bronce:
            return QStringLiteral("bronce");
        case Medalla::ninguna:
            break;
    }
    return l10n::tr().sinMedalla();
}
