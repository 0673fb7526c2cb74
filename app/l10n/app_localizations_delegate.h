#pragma once

#include <QLocale>
#include <memory>

#include "l10n/app_localizations.h"

namespace l10n {

// The catalogue's entry in the toolkit's localisation mechanism. Stateless; the
// root view lists it first among its localisation delegates so that the
// toolkit's locale and l10n::tr() always name the same catalogue.
class AppLocalizationsDelegate {
  public:
    // True for "de", "en", "es", "fr", "it" and "pt", whatever the country or script.
    bool isSupported(const QLocale& locale) const;
    // The catalogue of lookupAppLocalizations(locale), at once (nothing is awaited).
    std::unique_ptr<AppLocalizations> load(const QLocale& locale) const;
    // Always false: a rebuilt delegate never makes the toolkit reload the catalogue.
    bool shouldReload(const AppLocalizationsDelegate& anterior) const;
};

}  // namespace l10n
