// Reading the current catalogue before anything has set it gives the system's
// language. Its own executable, so nothing has set the catalogue before.

#include <gtest/gtest.h>

#include <QLocale>

#include "l10n/idioma.h"

namespace {

TEST(IdiomaInicial, LeerSinPonerloDaElDelSistema) {
    l10n::ponerFuenteIdiomaSistema([] { return QLocale(QStringLiteral("gl_ES")); });
    EXPECT_EQ(l10n::tr().localeCanonico(), "es");
    EXPECT_EQ(l10n::tr().cancelar(), "Cancelar");
    // Later changes of the system's language wait for the next ponerIdioma.
    l10n::ponerFuenteIdiomaSistema([] { return QLocale(QStringLiteral("pt_PT")); });
    EXPECT_EQ(l10n::tr().localeCanonico(), "es");
    EXPECT_EQ(l10n::ponerIdioma(std::nullopt).localeCanonico(), "pt");
    l10n::ponerFuenteIdiomaSistema({});
}

}  // namespace
