/*
 * Names a voice by the middle of its range; each bound belongs to the band above, so 43 to 61 has
 * middle 52 and falls in the second band.
 */
#include "practica/perfil_voz.h"

#include "l10n/idioma.h"

QString tipoVoz(const PerfilVoz& perfil) {
    const l10n::AppLocalizations& t = l10n::tr();
    const double m = (perfil.grave + perfil.agudo) / 2;
    if (m < 52) return t.graveBajoBaritono();
    if (m < 58) return t.mediaBaritonoTenor();
    if (m < 64) return t.mediaTenorContralto();
    return t.agudaMezzoSoprano();
}
