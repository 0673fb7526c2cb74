/*
 * Decides by language code alone whether a locale has a catalogue, and makes that catalogue.
 * `load` throws for a language that `isSupported` refuses, so a caller asks `isSupported` first.
 */
#include "l10n/app_localizations_delegate.h"

#include "l10n/idioma.h"
#include "l10n/lookup_app_localizations.h"

namespace l10n {

bool AppLocalizationsDelegate::isSupported(const QLocale& locale) const {
    const QString codigo = codigoIdioma(locale);
    for (const IdiomaApp& idioma : idiomasApp())
        if (codigo == idioma.codigo) return true;
    return false;
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const QLocale& locale) const {
    return lookupAppLocalizations(locale);
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate&) const {
    return false;
}

}  // namespace l10n
