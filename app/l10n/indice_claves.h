#pragma once

// The list of every key of the catalogue, generated with it, for the tests and
// the review tool: each entry reads its key from a catalogue with the
// placeholders shown as {1}, {2}, ... (text arguments are the placeholders
// themselves; integer arguments are turned back into them).

#include <QString>
#include <span>

#include "l10n/app_localizations.h"

namespace l10n {

struct EntradaIndice {
    const char* clave;
    // "" for a key without forms, else the plural form: "zero", "one" or "other".
    const char* forma;
    // The parameter kinds, comma-separated: "texto", "entero", "valor"; "" for none.
    const char* parametros;
    QString (*muestra)(const AppLocalizations& catalogo);
};

// In the order of the data file; a plural key has one entry per form.
std::span<const EntradaIndice> indiceClaves();

}  // namespace l10n
