// Look-up, placeholders, parameter kinds and plural forms of the catalogue.

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <stdexcept>
#include <string>

#include "l10n/app_localizations_delegate.h"
#include "l10n/lookup_app_localizations.h"
#include "l10n/plantilla.h"
#include "qstring_gtest.h"

namespace {

using l10n::AppLocalizations;

// Builds catalogues by locale and checks how a text is picked and filled. Concepts first establish
// at compile time that wrong keys, argument counts and argument kinds are refused; the tests then
// cover plural forms, the single pass that fills placeholders, the conversion of values to text,
// and the locales accepted. Each call returns a new catalogue owned by the caller, so nothing here
// depends on a current language.
std::unique_ptr<AppLocalizations> catalogo(const char* locale) {
    return l10n::lookupAppLocalizations(QLocale(QString(locale)));
}

// A wrong key, argument count or argument kind must not compile.
template <class C>
concept BorrarSinArgumento = requires(const C& c) {
    // Inside a concept an invalid call makes the result false instead of stopping the build, which
    // is what lets the assertions below state that the call is refused.
    c.borrar();
};
template <class C>
concept BorrarConDos = requires(const C& c) {
    c.borrar(QString(), QString());
};
template <class C>
concept RecordConTexto = requires(const C& c) {
    c.record(QString());
};
template <class C>
concept RecordConDecimal = requires(const C& c) {
    // A plain int parameter would accept 2.5 and cut it to 2, so the parameter has to reject the
    // conversion for this to be false.
    c.record(2.5);
};
template <class C>
concept TituloConEntero = requires(const C& c) {
    c.borrar(7);
};
template <class C>
concept ClaveInexistente = requires(const C& c) {
    c.claveQueNoExiste();
};
template <class C>
concept ValorConDecimal = requires(const C& c) {
    c.dominada(0.5);
};
static_assert(!BorrarSinArgumento<AppLocalizations>);
static_assert(!BorrarConDos<AppLocalizations>);
static_assert(!RecordConTexto<AppLocalizations>);
static_assert(!RecordConDecimal<AppLocalizations>);
static_assert(!TituloConEntero<AppLocalizations>);
static_assert(!ClaveInexistente<AppLocalizations>);
static_assert(!ValorConDecimal<AppLocalizations>);
// The valid calls must compile and return QString. Without this, the refusals above would also
// hold if borrar accepted no arguments of any kind.
static_assert(requires(const AppLocalizations& c) {
    { c.borrar(QString()) } -> std::same_as<QString>;
    { c.tuRangoSemitonosVoz(QString(), QString(), 24, QString()) } -> std::same_as<QString>;
});

TEST(Plurales, CancionesListasTieneFormaCero) {
    const auto es = catalogo("es");
    const auto en = catalogo("en");
    // The zero form is a sentence of its own without the number. Only exactly 1 takes the
    // singular, so 21 gets the general form.
    EXPECT_EQ(es->cancionesListas(0), "Aún no tienes canciones");
    EXPECT_EQ(en->cancionesListas(0), "No songs yet");
    EXPECT_EQ(es->cancionesListas(1), "1 canción lista para cantar");
    EXPECT_EQ(es->cancionesListas(2), "2 canciones listas para cantar");
    EXPECT_EQ(en->cancionesListas(1), "1 song ready to sing");
    EXPECT_EQ(en->cancionesListas(21), "21 songs ready to sing");
}

TEST(Plurales, DiasRachaSinFormaCeroUsaLaOtraConElCero) {
    const auto es = catalogo("es");
    const auto fr = catalogo("fr");
    // With no zero form, 0 falls through to the general one and is written as a digit.
    EXPECT_EQ(es->diasRacha(0), "0 días");
    EXPECT_EQ(catalogo("en")->diasRacha(0), "0 days");
    EXPECT_EQ(fr->diasRacha(0), "0 jours");
    EXPECT_EQ(es->diasRacha(1), "1 día");
    EXPECT_EQ(fr->diasRacha(1), "1 jour");
    EXPECT_EQ(es->diasRacha(12), "12 días");
    // Not CLDR: French "other" also for 0, Portuguese "one" only for 1.
    EXPECT_EQ(catalogo("pt")->diasRacha(0), "0 dias");
    EXPECT_EQ(catalogo("de")->diasRacha(2), "2 Tage");
}

TEST(Relleno, UnValorConLlavesOMarcasNoSeVuelveAEscanear) {
    const auto es = catalogo("es");
    // The value equals the placeholder it fills, and comes out once, unchanged.
    EXPECT_EQ(es->borrar("{1}"), "¿Borrar «{1}»?");
    // The first value holds the second placeholder: a chained arg() would fill it.
    EXPECT_EQ(es->noPudoBorrar("{2}", "disco lleno"), "No se pudo borrar «{2}»: disco lleno");
    // %1 and %2 are the markers of QString::arg, so they would be replaced if the filling went
    // through it.
    EXPECT_EQ(es->noPudoBorrar("%1", "%2"), "No se pudo borrar «%1»: %2");
    const QString conMarcas = QString("a") + QChar(1) + QChar(2) + "{3}";
    // Control characters 1 and 2 inside a value are copied like ordinary text, and so is {3},
    // although this template has a third value.
    EXPECT_EQ(es->de2(conMarcas, "1,0 GB", "2,7 GB"), conMarcas + ": 1,0 GB de 2,7 GB");
    EXPECT_EQ(es->tuRangoSemitonosVoz("do3", "do5", 24, es->graveBajoBaritono()),
              "Tu rango: do3 – do5 (24 semitonos). Voz grave (bajo o barítono).");
}

TEST(Relleno, EnterosEnCifrasSinAgrupar) {
    for (const char* idioma : {"es", "en", "de", "fr", "it", "pt"}) {
        const auto c = catalogo(idioma);
        // Formatting by locale would insert separators, such as 1.234.567 in German, and the
        // search for the bare digits would fail.
        EXPECT_TRUE(c->record(1234567).contains("1234567")) << idioma;
        EXPECT_TRUE(c->nuevoRecordAntes(-42).contains("-42")) << idioma;
    }
    EXPECT_EQ(catalogo("de")->cola2(10000), catalogo("de")->cola2(10000));
    EXPECT_EQ(catalogo("es")->cola2(10000), "Cola (10000)");
    EXPECT_EQ(catalogo("es")->errorDescargar(404, "modelos.tar"),
              "Error 404 al descargar modelos.tar.");
}

// Offers nothing but mensaje(), so a catalogue method that accepts it must take the text from
// there.
struct ErrorConMensaje {
    QString mensaje() const { return QStringLiteral("Paquete dañado: zip"); }
};

TEST(Relleno, UnValorSeEscribePorSuFormaDeTexto) {
    const auto es = catalogo("es");
    EXPECT_EQ(es->noPudoImportar(ErrorConMensaje{}), "No se pudo importar: Paquete dañado: zip");
    // what() returns bytes; the ñ comes out right only if they are decoded as UTF-8, as Latin-1
    // would give two characters.
    EXPECT_EQ(es->noPudoImportar(std::runtime_error("sin espacio ñ")),
              "No se pudo importar: sin espacio ñ");
    // The same parameter takes a number, a C string or a QString, and the first two give the same
    // text.
    EXPECT_EQ(es->puntos(8500), "8500 puntos");
    EXPECT_EQ(es->puntos("8500"), "8500 puntos");
    EXPECT_EQ(es->puntos(QStringLiteral("ocho")), "ocho puntos");
}

TEST(Relleno, PlantillaConLlavesSueltas) {
    using l10n::rellenarPlantilla;
    EXPECT_EQ(rellenarPlantilla(u"{1}-{2}", {u"a", u"b"}), "a-b");
    // With one value, {3} is beyond the list and {0} below its start, {} has no number and the
    // last brace is never closed; all of them stay as written.
    EXPECT_EQ(rellenarPlantilla(u"{3} {0} {} { {1", {u"a"}), "{3} {0} {} { {1");
    // Both places are filled from the same value, and the {1} that this brings in isn't filled
    // again.
    EXPECT_EQ(rellenarPlantilla(u"{1}{1}", {u"{1}"}), "{1}{1}");
    EXPECT_EQ(rellenarPlantilla(u"", {}), "");
}

TEST(Busqueda, PaisYEscrituraSeIgnoran) {
    const auto pt = catalogo("pt_BR");
    EXPECT_EQ(pt->localeCanonico(), "pt");
    EXPECT_EQ(pt->diasRacha(1), "1 dia");
    EXPECT_EQ(catalogo("es_MX")->localeCanonico(), "es");
    EXPECT_EQ(catalogo("de_CH")->localeCanonico(), "de");
    EXPECT_EQ(catalogo("en_US")->localeCanonico(), "en");
    EXPECT_EQ(l10n::lookupAppLocalizations(QLocale(QLocale::Portuguese, QLocale::Portugal))
                  ->localeCanonico(),
              "pt");
}

TEST(Busqueda, UnIdiomaSinCatalogoFalla) {
    try {
        // FAIL is reached only if the look-up returns; the exception jumps over it.
        catalogo("ja_JP");
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        // rfind from position 0 can match only at the very start, so this tests a prefix and
        // leaves the rest of the message free.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "AppLocalizations.delegate failed to load unsupported locale \"ja_JP\".", 0),
                  0u)
            << e.what();
    }
    // The look-up itself has no fallback: Catalan throws here, while ponerIdioma settles on
    // Spanish before it needs a catalogue.
    EXPECT_THROW(catalogo("ca_ES"), std::invalid_argument);
}

TEST(Relleno, UnaClaveFijaApuntaAlTextoDelPrograma) {
    // Fixed texts share the catalogue's static data instead of copying it.
    const auto es = catalogo("es");
    const QString a = es->cancelar();
    const QString b = es->cancelar();
    // Equal addresses show that both strings point at the same characters; a copy would have its
    // own buffer.
    EXPECT_EQ(a.constData(), b.constData());
    // The temporary catalogue is another object, yet its text has the same address, so the data
    // belongs to no single catalogue.
    EXPECT_EQ(catalogo("es")->cancelar().constData(), a.constData());
}

TEST(Busqueda, CadaBusquedaDaUnObjetoNuevoConLosMismosTextos) {
    const auto a = catalogo("it");
    const auto b = catalogo("it");
    // Both objects are alive at this point, so different addresses prove they are separate.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->cancelar(), b->cancelar());
    EXPECT_EQ(a->frase(3, "1:05"), b->frase(3, "1:05"));
}

TEST(Delegado, AceptaLosSeisIdiomasConCualquierPais) {
    const l10n::AppLocalizationsDelegate delegado;
    // The language part alone decides, so es_US and it_CH are accepted with no catalogue of their
    // own for the country.
    for (const char* si : {"de", "en", "es", "es_AR", "es_US", "fr_CA", "it_CH", "pt_BR", "en_GB"})
        EXPECT_TRUE(delegado.isSupported(QLocale(QString(si)))) << si;
    for (const char* no : {"ja", "ca_ES", "nl_NL", "ru"})
        EXPECT_FALSE(delegado.isSupported(QLocale(QString(no)))) << no;
    EXPECT_EQ(delegado.load(QLocale(QStringLiteral("fr_BE")))->localeCanonico(), "fr");
    EXPECT_FALSE(delegado.shouldReload(l10n::AppLocalizationsDelegate()));
}

}  // namespace
