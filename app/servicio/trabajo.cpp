/*
 * Words a job's status line: failure first, then the open question, then progress.
 */
#include "servicio/trabajo.h"

#include "l10n/idioma.h"

QString Trabajo::texto() const {
    if (error) return *error;
    if (esperaIdioma) return l10n::tr().confirmaIdiomaLetra();
    if (estado) return textoEstado.value_or(estado->pasoLegible());
    return l10n::tr().arrancandoProcesado();
}
