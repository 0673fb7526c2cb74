// The interface language: the setting, the system's language through the seam,
// and the fallbacks.

#include "l10n/idioma.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <optional>

#include "qstring_gtest.h"

namespace {

// Drives the choice of interface language with a fake system locale. idiomaPara gives the code for
// a setting, ponerIdioma switches the current catalogue and returns it, and tr reads the current
// one. The locale source and the current catalogue are shared by the whole process, so the fixture
// clears the source after each test, and the tests call ponerIdioma before they rely on tr.
class Idioma : public ::testing::Test {
  protected:
    void sistema(const char* locale) {
        const QLocale l{QString(locale)};
        // The locale is captured by value because the function stored here is called after sistema
        // has returned.
        l10n::ponerFuenteIdiomaSistema([l] { return l; });
    }
    // Runs after a failed assertion too, so a fake locale doesn't leak into the next test.
    void TearDown() override { l10n::ponerFuenteIdiomaSistema({}); }
};

TEST_F(Idioma, SinAjusteSigueAlSistemaConSusReglas) {
    struct Caso {
        const char* sistema;
        const char* idioma;
    };
    // The country is dropped, so pt_BR gives pt. Catalan, Galician and Basque fall back to
    // Spanish, and the other languages without a catalogue to English.
    for (const Caso& c :
         {Caso{"ca_ES", "es"}, Caso{"gl_ES", "es"}, Caso{"eu_ES", "es"}, Caso{"ja_JP", "en"},
          Caso{"pt_BR", "pt"}, Caso{"fr_CA", "fr"}, Caso{"de_AT", "de"}, Caso{"it_IT", "it"},
          Caso{"es_MX", "es"}, Caso{"en_GB", "en"}, Caso{"C", "en"}, Caso{"iw_IL", "en"}}) {
        sistema(c.sistema);
        EXPECT_EQ(l10n::idiomaPara(std::nullopt), c.idioma) << c.sistema;
        EXPECT_EQ(l10n::ponerIdioma(std::nullopt).localeCanonico(), c.idioma) << c.sistema;
        EXPECT_EQ(l10n::tr().localeCanonico(), c.idioma) << c.sistema;
    }
    sistema("ca_ES");
    l10n::ponerIdioma(std::nullopt);
    EXPECT_EQ(l10n::tr().cancelar(), "Cancelar");
    sistema("ja_JP");
    l10n::ponerIdioma(std::nullopt);
    EXPECT_EQ(l10n::tr().cancelar(), "Cancel");
}

TEST_F(Idioma, ElAjusteMandaSobreElSistema) {
    sistema("fr_FR");
    EXPECT_EQ(l10n::ponerIdioma(QStringLiteral("de")).localeCanonico(), "de");
    EXPECT_EQ(l10n::tr().diasRacha(3), "3 Tage");
    // A stored code without a catalogue: Catalan borrows Spanish, any other English.
    EXPECT_EQ(l10n::idiomaPara(QStringLiteral("ca")), "es");
    EXPECT_EQ(l10n::idiomaPara(QStringLiteral("eu")), "es");
    EXPECT_EQ(l10n::idiomaPara(QStringLiteral("ja")), "en");
    // A setting is matched as a whole code: pt_BR isn't cut down to pt as a system locale is.
    EXPECT_EQ(l10n::idiomaPara(QStringLiteral("pt_BR")), "en");
    EXPECT_EQ(l10n::idiomaPara(QString()), "en");
    // Each language on offer must map to itself, or choosing it would show another one.
    for (const auto& i : l10n::idiomasApp())
        EXPECT_EQ(l10n::idiomaPara(i.codigo.toString()), i.codigo.toString());
}

TEST_F(Idioma, QuitarElAjusteVuelveAlIdiomaDelSistemaEnSeguida) {
    sistema("it_IT");
    l10n::ponerIdioma(QStringLiteral("de"));
    EXPECT_EQ(l10n::tr().localeCanonico(), "de");
    l10n::ponerIdioma(std::nullopt);
    EXPECT_EQ(l10n::tr().localeCanonico(), "it");
    EXPECT_EQ(l10n::tr().diasRacha(1), "1 giorno");
}

TEST_F(Idioma, UnaReferenciaAnteriorSigueValidaTrasCambiar) {
    // Holds a reference across the switch: ponerIdioma must neither destroy nor overwrite the
    // earlier catalogue.
    const l10n::AppLocalizations& antes = l10n::ponerIdioma(QStringLiteral("es"));
    l10n::ponerIdioma(QStringLiteral("en"));
    EXPECT_EQ(antes.cancelar(), "Cancelar");
    EXPECT_EQ(l10n::tr().cancelar(), "Cancel");
}

TEST(IdiomasApp, SeisEnElOrdenDeLosAjustes) {
    QStringList codigos, nombres;
    for (const auto& i : l10n::idiomasApp()) {
        codigos << i.codigo.toString();
        nombres << i.nombre.toString();
    }
    EXPECT_EQ(codigos, (QStringList{"es", "en", "fr", "pt", "de", "it"}));
    EXPECT_EQ(nombres,
              (QStringList{"Español", "English", "Français", "Português", "Deutsch", "Italiano"}));
}

}  // namespace
