/*
 * Builds one question of the song quiz from the caller's cards. The pool narrows from eligible
 * songs to those not yet asked, one is drawn and a phrase of it sets the stretch to play. The
 * wrong titles come from the whole eligible pool, asked songs included. The lists hold pointers
 * into `fichas`, while the question keeps copies.
 */
#include "juegos/pregunta_cancion.h"

#include <algorithm>

namespace {

constexpr double kDuracionMinima = 30.0;  // exclusive
constexpr double kTramo = 10.0;
constexpr double kAntesFrase = 2.0;

bool elegible(const FichaJuego& f) {
    return !f.frases.empty() && f.duracion > kDuracionMinima;
}

// A phrase in the song's body (after its first quarter, ten seconds before
// its end) when there is one, else any phrase.
std::pair<double, double> frase(const FichaJuego& f, Aleatorio& a) {
    std::vector<std::size_t> centrales;
    for (std::size_t i = 0; i < f.frases.size(); ++i) {
        const double inicio = f.frases[i].first;
        // For a 200 s song, starts strictly between 50 s and 190 s count as central.
        if (inicio > 0.25 * f.duracion && inicio < f.duracion - kTramo) centrales.push_back(i);
    }
    if (!centrales.empty()) return f.frases[centrales[alAzar(a, centrales.size())]];
    return f.frases[alAzar(a, f.frases.size())];
}

}  // namespace

std::optional<PreguntaCancion> adivinaCancion(const std::vector<FichaJuego>& fichas,
                                              Aleatorio& aleatorio, const QSet<QString>& usadas) {
    std::vector<const FichaJuego*> elegibles;
    for (const FichaJuego& f : fichas)
        if (elegible(f)) elegibles.push_back(&f);
    if (elegibles.size() < 2) return std::nullopt;

    std::vector<const FichaJuego*> frescas;
    for (const FichaJuego* f : elegibles)
        if (!usadas.contains(f->id)) frescas.push_back(f);
    // With the whole pool asked, it opens again in full; `usadas` itself stays as the caller left
    // it.
    if (frescas.empty()) frescas = elegibles;

    const FichaJuego& buena = *frescas[alAzar(aleatorio, frescas.size())];
    const auto [inicioFrase, finFrase] = frase(buena, aleatorio);
    (void)finFrase;

    PreguntaCancion p;
    p.ficha = buena;
    // A phrase at 1.5 s starts the stretch at 0, not at -0.5.
    p.inicio = std::max(0.0, inicioFrase - kAntesFrase);
    p.fin = std::min(buena.duracion, p.inicio + kTramo);

    std::vector<const FichaJuego*> otras;
    for (const FichaJuego* f : elegibles)
        if (f->id != buena.id) otras.push_back(f);
    barajar(otras, aleatorio);
    if (otras.size() > 3) otras.resize(3);

    std::vector<const FichaJuego*> opciones{&buena};
    opciones.insert(opciones.end(), otras.begin(), otras.end());
    barajar(opciones, aleatorio);
    for (std::size_t i = 0; i < opciones.size(); ++i) {
        // Comparing addresses works because the shuffle moves pointers, not cards.
        if (opciones[i] == &buena) p.correcta = static_cast<int>(i);
        p.opciones.push_back(*opciones[i]);
    }
    return p;
}
