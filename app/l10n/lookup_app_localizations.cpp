/*
 * Reduces a locale to its bare language code and makes a new catalogue from that code. Nothing
 * falls back here: Catalan throws, although `idiomaPara` lends it Spanish. A further language
 * needs a branch here as well as entries in `kIdiomasApp` and `catalogoDe`, which are separate
 * lists.
 */
#include "l10n/lookup_app_localizations.h"

#include <stdexcept>

#include "l10n/app_localizations_de.h"
#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_es.h"
#include "l10n/app_localizations_fr.h"
#include "l10n/app_localizations_it.h"
#include "l10n/app_localizations_pt.h"

namespace l10n {

QString codigoIdioma(const QLocale& locale) {
    // languageToCode goes through the toolkit's language enumeration, so legacy
    // codes come out in their current form.
    return QLocale::languageToCode(locale.language());
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale) {
    const QString codigo = codigoIdioma(locale);
    if (codigo == u"de") return std::make_unique<AppLocalizationsDe>();
    if (codigo == u"en") return std::make_unique<AppLocalizationsEn>();
    if (codigo == u"es") return std::make_unique<AppLocalizationsEs>();
    if (codigo == u"fr") return std::make_unique<AppLocalizationsFr>();
    if (codigo == u"it") return std::make_unique<AppLocalizationsIt>();
    if (codigo == u"pt") return std::make_unique<AppLocalizationsPt>();
    // The message carries the full locale name, country included, although only the language was
    // compared.
    throw std::invalid_argument(
        ("AppLocalizations.delegate failed to load unsupported locale \"" + locale.name() +
         "\". This is a fault of the program: please report it with the language you chose.")
            .toStdString());
}

}  // namespace l10n
