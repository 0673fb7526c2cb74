#include "juegos/palabras_juego.h"

#include <array>
#include <charconv>

namespace {

// The quotation mark, brackets and punctuation that `normalizar` removes.
constexpr std::u16string_view kFueraNormal = u"¿?¡!.,;:'«»()[]…-\"";
// Those that the shown form removes: apostrophes, brackets and hyphens stay.
constexpr std::u16string_view kFueraVisible = u"¿?¡!.,;:«»()…\"";

static_assert(kFueraNormal.size() == 18);
static_assert(kFueraVisible.size() == 14);

QString sin(const QString& texto, std::u16string_view quitar) {
    QString r;
    r.reserve(texto.size());
    for (QChar c : texto)
        if (quitar.find(c.unicode()) == std::u16string_view::npos) r.append(c);
    return r;
}

}  // namespace

QString normalizar(const QString& palabra) {
    return sin(palabra.toLower(), kFueraNormal).trimmed();
}

QString formaVisible(const QString& palabra) {
    return sin(palabra, kFueraVisible);
}

int longitudPalabra(const QString& palabra) {
    int n = 0;
    for (qsizetype i = 0; i < palabra.size(); ++i) {
        // A surrogate pair is one character.
        if (palabra[i].isHighSurrogate() && i + 1 < palabra.size() &&
            palabra[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString etiquetaLinea(const QString& id, double inicio) {
    std::array<char, 32> buf{};
    const auto [fin, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), inicio);
    (void)ec;  // 32 characters hold every double
    return id + QLatin1Char('@') + QString::fromLatin1(buf.data(), fin - buf.data());
}
