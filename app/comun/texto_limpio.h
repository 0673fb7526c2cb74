// Names that outside peers give (party guests, TVs, phones), made safe to
// show and store.
#pragma once

#include <QString>

// Removes U+0000 to U+001F and U+007F; with `recortar`, white space at both
// ends; then keeps at most `maximo` UTF-16 units, one fewer when the cut
// would split a surrogate pair (an emoji is kept whole or left out).
QString limpiarTexto(const QString& texto, qsizetype maximo, bool recortar = true);
