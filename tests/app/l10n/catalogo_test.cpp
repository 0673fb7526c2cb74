// Every key in every language against the rules of the texts and the reference
// tables: tablas_es_en.jsonl holds the Spanish and English texts exactly as
// given (and the few rows given in the other languages), extracted once from
// the reference and never edited by hand.

#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "l10n/indice_claves.h"
#include "l10n/lookup_app_localizations.h"
#include "qstring_gtest.h"

namespace {

using nlohmann::json;

// Walks the key index in each language and holds every sample text against the Spanish one, the
// reference row if there is one, and the English one, so that a lost placeholder, a changed margin
// or an untranslated row is reported under its key. An index entry brings the key, the plural
// form, the parameter kinds and a function that renders a sample from a catalogue. The reference
// rows are loaded on first use and then shared. Further tests fix the guest page's marks, the note
// names and the queue limit.
const char* const kIdiomas[] = {"es", "en", "de", "fr", "it", "pt"};

// Texts that are the same word in English and in another language, by key:
// the languages where that is right. Any other text equal to the English one
// is an untranslated row.
const std::map<QString, QString> kIgualQueIngles = {
    {"aceptar", "de fr it pt"},  // "OK"
    {"normal", "de fr pt"},
    {"experto", "fr"},
    {"tonoOriginalCorto", "de pt"},  // "Original"
    {"codigo", "de"},                // "Code: {1}"
    {"solo", "de fr pt"},
    {"duelo", "fr"},
    {"eco", "de"},        // "Echo"
    {"compresor", "pt"},  // "Compressor"
    {"oro", "de"},        // "Gold"
    {"bronce", "de fr pt"},
    {"repertorio", "de"},  // "Repertoire"
    {"catalan", "fr"},
    {"euskera", "fr"},             // "Basque"
    {"puntos", "fr"},              // "{1} points"
    {"nombre", "de"},              // "Name"
    {"fiestaCancion", "de"},       // "Song"
    {"fiestaTituloPagina", "de"},  // "Velisto · Party"
    {"fiestaRanking", "pt"},
    {"fiestaUnVoto", "fr"},  // "1 vote"
    {"fiestaVotos", "fr"},   // "\u0001 votes"
};

// The list is split at spaces and compared item by item; a key absent from the map permits no
// language. For "solo", de, fr and pt pass and it doesn't.
bool igualQueInglesPermitido(const char* clave, const QString& idioma) {
    auto it = kIgualQueIngles.find(QString::fromLatin1(clave));
    return it != kIgualQueIngles.end() && it->second.split(u' ').contains(idioma);
}

std::map<std::string, json> leerTablas() {
    std::map<std::string, json> tablas;
    // A file that can't be opened gives no lines and so an empty table, which the key comparison
    // in the first test reports.
    std::ifstream archivo(VELISTO_FUENTES "/tests/app/l10n/tablas_es_en.jsonl");
    std::string linea;
    while (std::getline(archivo, linea))
        if (!linea.empty()) {
            // parse throws on a malformed line, so a damaged table can't pass for a shorter one.
            json fila = json::parse(linea);
            tablas[fila["clave"].get<std::string>()] = fila;
        }
    return tablas;
}

const std::map<std::string, json>& tablas() {
    // The static is filled on the first call and lives until the program ends, so references into
    // the rows stay valid between calls.
    static const std::map<std::string, json> t = leerTablas();
    return t;
}

// The reference text of an entry in a language, when the tables give one.
std::optional<QString> referencia(const l10n::EntradaIndice& e, const char* idioma) {
    auto fila = tablas().find(e.clave);
    // No value means there is nothing to compare with, which the caller treats as a skip and not
    // as a failure.
    if (fila == tablas().end() || !fila->second.contains(idioma)) return std::nullopt;
    const json& t = fila->second[idioma];
    // An entry with a form is one plural variant, and its row holds an object indexed by form
    // name; with an empty form the row holds the text itself.
    if (*e.forma) return QString::fromStdString(t[e.forma].get<std::string>());
    return QString::fromStdString(t.get<std::string>());
}

// Plural variants share one key, so the form is added in brackets to tell them apart in failure
// messages.
QString nombre(const l10n::EntradaIndice& e) {
    return QString::fromLatin1(e.clave) + (*e.forma ? u'[' + QString(e.forma) + u']' : QString());
}

QStringList marcadores(const QString& s) {
    QStringList salida;
    static const QRegularExpression re(QStringLiteral("\\{\\d+\\}"));
    // Order and repeats are kept: a text with {2} before {1} gives a different list from one with
    // {1} first, and so does one that uses {1} twice.
    for (const auto& m : re.globalMatch(s)) salida << m.captured();
    return salida;
}

std::vector<QChar> marcas(const QString& s) {
    std::vector<QChar> salida;
    for (QChar c : s)
        if (c == QChar(1) || c == QChar(2)) salida.push_back(c);
    return salida;
}

// The spaces and the leading comma at both ends of a text.
std::pair<QString, QString> bordes(const QString& s) {
    // The two ends close in on each other and the second loop stops at i, so a text of spaces
    // alone falls wholly into the first part. For ", hola " the result is ", " and " ". A comma
    // counts only at the start.
    qsizetype i = 0, j = s.size();
    while (i < j && (s[i].isSpace() || s[i] == u',')) ++i;
    while (j > i && s[j - 1].isSpace()) --j;
    return {s.left(i), s.mid(j)};
}

// Quotation marks follow each language: «…» in Spanish and Italian, “…” in
// English and Portuguese, „…“ in German, « … » with inner spaces in French.
void comprobarComillas(const QString& idioma, const QString& texto) {
    EXPECT_FALSE(texto.contains(u'"')) << "straight double quote";
    // The pair is kept as opening mark, then closing mark. It has to be chosen by language because
    // “ opens in English but closes in German. A language without a branch here would leave the
    // string empty and break the indexing further down.
    QString permitidas;
    if (idioma == u"es" || idioma == u"it" || idioma == u"fr") permitidas = QStringLiteral("«»");
    if (idioma == u"en" || idioma == u"pt") permitidas = QStringLiteral("“”");
    if (idioma == u"de") permitidas = QStringLiteral("„“");
    for (QChar c : QStringLiteral("«»“”„")) {
        if (!permitidas.contains(c)) {
            EXPECT_FALSE(texto.contains(c)) << "quote U+" << std::hex << int(c.unicode());
        }
    }
    // Only the totals are compared, opening against closing; the order of the marks isn't looked
    // at.
    EXPECT_EQ(texto.count(permitidas[0]), texto.count(permitidas[1])) << "unbalanced quotes";
    if (idioma == u"fr") {
        // The bounds test comes before the index, so a « at the very end fails the check instead
        // of reading past the text. isSpace also accepts a no-break space.
        for (qsizetype i = texto.indexOf(u'«'); i >= 0; i = texto.indexOf(u'«', i + 1))
            EXPECT_TRUE(i + 1 < texto.size() && texto[i + 1].isSpace());
        for (qsizetype i = texto.indexOf(u'»'); i >= 0; i = texto.indexOf(u'»', i + 1))
            EXPECT_TRUE(i > 0 && texto[i - 1].isSpace());
    }
}

TEST(Catalogo, TieneLasClavesDeLasTablasYLaDelLimiteDiario) {
    QSet<QString> enIndice;
    // Sets are used because a plural key can appear in several index entries; the 500 below
    // therefore counts distinct keys, not entries.
    for (const auto& e : l10n::indiceClaves()) enIndice.insert(QString::fromLatin1(e.clave));
    QSet<QString> enTablas;
    for (const auto& [clave, fila] : tablas()) enTablas.insert(QString::fromStdString(clave));
    EXPECT_EQ(enIndice, enTablas);
    EXPECT_EQ(enIndice.size(), 500);
    EXPECT_TRUE(enIndice.contains("hasLlegadoLimiteHoy"));

    // Parameter kinds as the tables give them.
    for (const auto& e : l10n::indiceClaves()) {
        // at throws for a key without a row, since the set comparison above records a difference
        // but lets the test go on.
        const json& p = tablas().at(e.clave)["parametros"];
        QStringList tipos;
        for (const auto& t : p) tipos << QString::fromStdString(t.get<std::string>());
        // A lone "plural" in the tables is an integer argument in the index. Other lists are
        // joined with commas, so kinds a and b become "a,b", and no parameters give an empty text.
        const QString esperado = tipos == QStringList{"plural"} ? "entero" : tipos.join(',');
        EXPECT_EQ(QString(e.parametros), esperado) << e.clave;
    }
}

// The parameter is the language code, which makes each language a test of its own with separate
// failures.
class CadaIdioma : public ::testing::TestWithParam<const char*> {};

TEST_P(CadaIdioma, CadaClaveCumpleLasReglasDeLosTextos) {
    const char* idioma = GetParam();
    const auto catalogo = l10n::lookupAppLocalizations(QLocale(QString(idioma)));
    const auto es = l10n::lookupAppLocalizations(QLocale(QStringLiteral("es")));
    const auto en = l10n::lookupAppLocalizations(QLocale(QStringLiteral("en")));
    // Stops here if another catalogue came back, because each comparison below would then be about
    // the wrong language.
    ASSERT_EQ(catalogo->localeCanonico(), QString(idioma));

    for (const auto& e : l10n::indiceClaves()) {
        const QString clave = nombre(e);
        // The trace adds the key to each failure in this pass, including those raised inside
        // comprobarComillas.
        SCOPED_TRACE(clave.toStdString());
        const QString texto = e.muestra(*catalogo);
        const QString espanol = e.muestra(*es);

        EXPECT_FALSE(texto.trimmed().isEmpty());
        // Spanish is the yardstick for structure: the same placeholders in the same order, the
        // same marks and the same number of line breaks.
        EXPECT_EQ(marcadores(texto), marcadores(espanol));
        EXPECT_EQ(marcas(texto), marcas(espanol));
        EXPECT_EQ(texto.count(u'\n'), espanol.count(u'\n'));
        // The control characters of the guest page are the only ones allowed.
        for (QChar c : texto) {
            EXPECT_TRUE(c.unicode() >= 0x20 || c == u'\n' || c == QChar(1) || c == QChar(2))
                << "U+" << std::hex << int(c.unicode());
        }

        if (auto ref = referencia(e, idioma)) {
            EXPECT_EQ(texto, *ref);
        }
        // Leading and trailing spaces belong to the layout (a menu follows
        // idiomaLetra2 on its row; octavaMasAguda is appended to a key).
        EXPECT_EQ(bordes(texto), bordes(espanol));

        const bool otroIdioma = QString(idioma) != u"es" && QString(idioma) != u"en";
        const QString ingles = e.muestra(*en);
        // A text left equal to the English one may carry English quotes, which would fail the
        // rules of the other language. The quote check is skipped for it, and the check below
        // decides whether the equality is allowed.
        if (!otroIdioma || texto != ingles) comprobarComillas(idioma, texto);
        if (otroIdioma && !igualQueInglesPermitido(e.clave, idioma)) {
            EXPECT_NE(texto, ingles) << "untranslated";
        }
    }
}

// The lambda names each instance after its language code, where the default would be a position
// number.
INSTANTIATE_TEST_SUITE_P(Idiomas, CadaIdioma, ::testing::ValuesIn(kIdiomas),
                         [](const auto& info) { return std::string(info.param); });

TEST(Catalogo, LasMarcasDeLaPaginaDeInvitadosVanUnaVezYEnOrden) {
    const QSet<QString> conMarcas = {"fiestaAhoraCanta", "fiestaEnPausaCanta", "fiestaApuntado",
                                     "fiestaVotos"};
    for (const char* idioma : kIdiomas) {
        const auto c = l10n::lookupAppLocalizations(QLocale(QString(idioma)));
        for (const auto& e : l10n::indiceClaves()) {
            const QString texto = e.muestra(*c);
            const bool debe = conMarcas.contains(QString::fromLatin1(e.clave));
            SCOPED_TRACE(std::string(idioma) + " " + e.clave);
            // Mark 1 must appear exactly once in the texts of these four keys and in no others.
            // Mark 2 is optional, but where present it is single and comes after mark 1.
            EXPECT_EQ(texto.count(QChar(1)), debe ? 1 : 0);
            if (texto.contains(QChar(2))) {
                EXPECT_EQ(texto.count(QChar(2)), 1);
                EXPECT_LT(texto.indexOf(QChar(1)), texto.indexOf(QChar(2)));
            }
        }
    }
    const auto es = l10n::lookupAppLocalizations(QLocale(QStringLiteral("es")));
    const auto en = l10n::lookupAppLocalizations(QLocale(QStringLiteral("en")));
    EXPECT_EQ(es->fiestaAhoraCanta(), QString("Ahora canta ") + QChar(1) + ": " + QChar(2));
    EXPECT_EQ(en->fiestaAhoraCanta(), QString("Now singing: ") + QChar(1) + ", " + QChar(2));
}

TEST(Catalogo, LosNombresDeNotasSonDoceEnCadaIdioma) {
    struct Caso {
        const char* idioma;
        const char* primera;
        const char* duodecima;
    };
    for (const Caso& caso :
         {Caso{"es", "do", "si"}, Caso{"en", "C", "B"}, Caso{"de", "C", "H"},
          Caso{"fr", "do", "si"}, Caso{"it", "do", "si"}, Caso{"pt", "dó", "si"}}) {
        const auto c = l10n::lookupAppLocalizations(QLocale(QString(caso.idioma)));
        const QStringList notas = c->nombresNotas().split(u' ');
        // Twelve names are needed, one per semitone, from C up to B; German calls that last note
        // H.
        ASSERT_EQ(notas.size(), 12) << caso.idioma;
        EXPECT_EQ(notas.first(), QString(caso.primera)) << caso.idioma;
        EXPECT_EQ(notas.last(), QString(caso.duodecima)) << caso.idioma;
        // Two spaces in a row would produce an empty item, and eleven names plus a gap would still
        // count as twelve.
        EXPECT_FALSE(notas.contains(QString())) << caso.idioma;
    }
}

TEST(Catalogo, ElLimiteDeLaColaDiceTresEnCadaIdioma) {
    for (const char* idioma : kIdiomas) {
        const auto c = l10n::lookupAppLocalizations(QLocale(QString(idioma)));
        // The text takes no argument, so the limit is written into each translation and has to be
        // checked in each one.
        EXPECT_TRUE(c->yaTienesCancionesColaEspera().contains(u'3')) << idioma;
    }
    EXPECT_EQ(
        l10n::lookupAppLocalizations(QLocale(QStringLiteral("es")))->yaTienesCancionesColaEspera(),
        "Ya tienes 3 canciones en la cola. Espera a cantar alguna.");
}

}  // namespace
