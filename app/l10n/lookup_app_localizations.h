#pragma once

#include <QLocale>
#include <memory>

#include "l10n/app_localizations.h"

namespace l10n {

// Answers a new catalogue for the locale's language, compared in the order "de",
// "en", "es", "fr", "it", "pt" after the toolkit's normalisation of the code (an
// obsolete code such as "iw" reads as "he"); the country and script are ignored.
// Any other language is a programming error: throws std::invalid_argument, and
// nothing is created. Each call makes a new object. Any thread.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale);

// The normalised language code of a locale ("pt" for pt_BR, "he" for "iw").
QString codigoIdioma(const QLocale& locale);

}  // namespace l10n
