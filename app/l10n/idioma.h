#pragma once

// The interface language: the one process-wide current catalogue and the rules
// that turn the language setting (or the system's language) into one of the six
// catalogues.
//
// Every user-visible text is read through the current catalogue:
//
//     #include "l10n/idioma.h"
//     label->setText(l10n::tr().cancelar());
//     aviso = l10n::tr().noPudoBorrar(titulo, error.mensaje());
//
// Write it qualified, `l10n::tr()`: inside a QObject subclass an unqualified
// `tr` names QObject::tr. A text once read is an ordinary QString in the
// language of that moment; screens read their texts anew when they rebuild.

#include <QLocale>
#include <QString>
#include <functional>
#include <optional>
#include <span>

#include "l10n/app_localizations.h"

namespace l10n {

// The current catalogue. Before anything has set it, it is made for the
// system's language. The reference stays valid for the whole process (even
// after a change of language), so it may be read from any thread.
const AppLocalizations& tr();

// Sets the current catalogue to the one of idiomaPara(codigo) and answers it.
// `codigo` is the setting `idioma`: a language code, or none for the system's
// language. Called at start-up and whenever the setting changes; UI thread.
const AppLocalizations& ponerIdioma(const std::optional<QString>& codigo);

// The language code ("de", "en", "es", "fr", "it" or "pt"; no country) to use
// for a stored code or none: none takes the system's language; a code of
// idiomasApp() is used as it is; "ca", "gl" and "eu" borrow Spanish; anything
// else gives English.
QString idiomaPara(const std::optional<QString>& codigo);

// One interface language: its code and its name in its own language.
struct IdiomaApp {
    QStringView codigo;
    QStringView nombre;
};

// The interface languages in the order the settings screen lists them:
// Español, English, Français, Português, Deutsch, Italiano.
std::span<const IdiomaApp> idiomasApp();

// Where the system's locale comes from. The default reads the platform's
// (QLocale::system()); tests set their own and pass an empty function to go
// back to the default. Only the language of the answer counts; it is
// normalised by the toolkit (an obsolete code such as "iw" reads as "he").
// Set it before the language is first resolved; UI thread.
using FuenteIdiomaSistema = std::function<QLocale()>;
void ponerFuenteIdiomaSistema(FuenteIdiomaSistema fuente);

}  // namespace l10n
