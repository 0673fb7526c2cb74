/*
 * Builds one fill-the-gap question from the lyrics. A random unused line is drawn, its longest
 * word is hidden, and the vocabulary of the whole library supplies the right word's shown form and
 * the wrong options. Words are compared and measured in normalised form and shown in their visible
 * form. The question holds copies, and `antes` and `despues` rebuild the line around the gap from
 * `oculta`.
 */
#include "juegos/pregunta_letra.h"

#include <QHash>
#include <algorithm>
#include <cstdlib>

#include "juegos/palabras_juego.h"

namespace {

constexpr int kLetrasMinimas = 3;
constexpr int kPalabrasMinimas = 4;
constexpr double kInicioMinimo = 4.0;  // exclusive

struct Entrada {
    QString normal;
    QString visible;
    int longitud = 0;
};

// Every word of the library of at least three letters, by normalised form;
// the first occurrence gives the shown form.
std::vector<Entrada> vocabulario(const std::vector<FichaJuego>& fichas) {
    std::vector<Entrada> v;
    QSet<QString> vistas;
    for (const FichaJuego& f : fichas)
        for (const LineaJuego& l : f.lineas)
            for (const QString& p : l.palabras) {
                QString n = normalizar(p);
                const int largo = longitudPalabra(n);
                if (largo < kLetrasMinimas || vistas.contains(n)) continue;
                // The set takes its copy before `n` is moved into the entry below.
                vistas.insert(n);
                v.push_back({std::move(n), formaVisible(p), largo});
            }
    return v;
}

// Joins the half-open range from `desde` up to, not including, `hasta`; an empty range gives an
// empty text, as when the hidden word is the line's first or last.
QString unir(const QStringList& palabras, qsizetype desde, qsizetype hasta) {
    return palabras.mid(desde, hasta - desde).join(QLatin1Char(' '));
}

}  // namespace

QString PreguntaLetra::antes() const {
    return unir(linea.palabras, 0, oculta);
}

QString PreguntaLetra::despues() const {
    return unir(linea.palabras, oculta + 1, linea.palabras.size());
}

std::optional<PreguntaLetra> completaLetra(const std::vector<FichaJuego>& fichas,
                                           Aleatorio& aleatorio, const QSet<QString>& usadas) {
    struct Candidata {
        const FichaJuego* ficha;
        const LineaJuego* linea;
    };
    std::vector<Candidata> candidatas;
    for (const FichaJuego& f : fichas)
        for (const LineaJuego& l : f.lineas)
            if (l.palabras.size() >= kPalabrasMinimas && l.inicio > kInicioMinimo &&
                !usadas.contains(etiquetaLinea(f.id, l.inicio)))
                candidatas.push_back({&f, &l});
    if (candidatas.empty()) return std::nullopt;

    const Candidata c = candidatas[alAzar(aleatorio, candidatas.size())];
    int oculta = 0;
    int largo = -1;
    QString normal;
    for (qsizetype i = 0; i < c.linea->palabras.size(); ++i) {
        QString n = normalizar(c.linea->palabras[i]);
        const int l = longitudPalabra(n);
        // The strict comparison keeps the earliest of equally long words, and starting from -1
        // lets the first word in even when it normalises to nothing.
        if (l > largo) {
            largo = l;
            oculta = static_cast<int>(i);
            normal = std::move(n);
        }
    }
    // Only this line is considered: a short longest word ends the search.
    if (largo < kLetrasMinimas) return std::nullopt;

    std::vector<Entrada> vocab = vocabulario(fichas);
    QString buena;
    std::vector<Entrada> otras;
    otras.reserve(vocab.size());
    for (Entrada& e : vocab) {
        // The hidden word has at least three letters, so the vocabulary contains it; its shown
        // form is that of its first occurrence in the library, which may differ in case from this
        // line's.
        if (e.normal == normal)
            buena = e.visible;
        else
            otras.push_back(std::move(e));
    }
    // Shuffling before the stable sort leaves words at equal distance in random order. For a
    // hidden length of 6, lengths 9, 5, 6, 7 sort to 6, then 5 and 7 as shuffled, then 9.
    barajar(otras, aleatorio);
    std::stable_sort(otras.begin(), otras.end(), [largo](const Entrada& a, const Entrada& b) {
        return std::abs(a.longitud - largo) < std::abs(b.longitud - largo);
    });
    if (otras.size() > 3) otras.resize(3);

    QStringList opciones{buena};
    for (const Entrada& e : otras) opciones.push_back(e.visible);
    if (opciones.size() < 2) return std::nullopt;
    // Shuffling positions instead of texts keeps track of the right word, which is position 0: an
    // order of 2, 0, 1 makes `correcta` 1.
    std::vector<int> orden(opciones.size());
    for (int i = 0; i < static_cast<int>(orden.size()); ++i) orden[i] = i;
    barajar(orden, aleatorio);

    PreguntaLetra p;
    p.ficha = *c.ficha;
    p.linea = *c.linea;
    p.oculta = oculta;
    for (std::size_t i = 0; i < orden.size(); ++i) {
        p.opciones.push_back(opciones[orden[i]]);
        if (orden[i] == 0) p.correcta = static_cast<int>(i);
    }
    return p;
}
