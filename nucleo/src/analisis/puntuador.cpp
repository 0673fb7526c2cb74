#include "analisis/puntuador.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/estirador.h"

namespace vn {

namespace {

constexpr double confianza_min = 0.5;
constexpr double duracion_min = 0.05;     // s
constexpr double margen_ligadura = 0.05;  // s: a tied continuation starts sooner than this
constexpr float paso_ligadura = 0.5f;     // semitones
constexpr double cents_contados = 300.0;
constexpr double antes_ataque = 0.3;    // s: an onset may come this early
constexpr double despues_ataque = 0.5;  // s: and at most this late
constexpr double busqueda_atras = 0.5;  // s
constexpr double cents_ataque = 90.0;
constexpr double nota_larga = 1.0;  // s

bool finito(double x) {
    return std::isfinite(x);
}

// Rounds a score to whole points; a value that is not a number (possible only
// with absurd note times, whose sums overflow) gives 0 rather than undefined
// behaviour in the conversion.
int32_t redondear_puntos(double v) {
    v = std::floor(v + 0.5);
    if (!(v > 0.0)) return 0;
    if (v > 2147483647.0) return 2147483647;
    return static_cast<int32_t>(v);
}

}  // namespace

Puntuador::Puntuador(std::vector<NotaRef> notas, std::vector<FraseRef> frases, int32_t dificultad,
                     float transposicion)
    // Bounded as the engine bounds the key: a huge transposition would move
    // every expected pitch out of any register (and once scored 1310 where
    // none scored 0).
    : transposicion_(
          std::isfinite(transposicion)
              ? std::clamp(transposicion, -Estirador::semitonos_max, Estirador::semitonos_max)
              : 0.0f) {
    // Non-finite times or pitch would break the ordering the look-ups rely on
    // (and turn every sum into NaN), so such notes and phrases are dropped
    // along with the unsure and the too short ones.
    notas_.reserve(notas.size());
    for (const NotaRef& n : notas) {
        if (!finito(n.inicio) || !finito(n.fin) || !std::isfinite(n.midi)) continue;
        if (!(n.confianza >= confianza_min)) continue;
        const double d = n.fin - n.inicio;
        if (!(d >= duracion_min) || !finito(d)) continue;
        notas_.push_back(n);
    }
    std::stable_sort(notas_.begin(), notas_.end(),
                     [](const NotaRef& a, const NotaRef& b) { return a.inicio < b.inicio; });
    frases_.reserve(frases.size());
    for (const FraseRef& f : frases)
        if (finito(f.inicio) && finito(f.fin)) frases_.push_back(f);
    std::stable_sort(frases_.begin(), frases_.end(),
                     [](const FraseRef& a, const FraseRef& b) { return a.inicio < b.inicio; });
    if (frases_.empty() && !notas_.empty())
        frases_.push_back(FraseRef{notas_.front().inicio, notas_.back().fin});

    switch (dificultad) {
        case 0:
            tolerancia_cents_ = 100.0;
            tolerancia_s_ = 0.2;
            break;
        case 2:
            tolerancia_cents_ = 30.0;
            tolerancia_s_ = 0.1;
            break;
        default:
            tolerancia_cents_ = 50.0;
            tolerancia_s_ = 0.15;
    }

    // Each note counts to the nearest phrase (distance 0 when the phrase
    // covers the note's middle), the earlier one on equal distance. Among the
    // phrases that start at or before the middle, the nearest is the first
    // whose end reaches the running maximum of ends (capped at the middle);
    // after the middle, it is the first phrase that starts there.
    std::vector<double> fin_max(frases_.size());
    for (size_t j = 0; j < frases_.size(); ++j)
        fin_max[j] = j == 0 ? frases_[j].fin : std::max(fin_max[j - 1], frases_[j].fin);
    frase_de_nota_.resize(notas_.size());
    for (size_t i = 0; i < notas_.size(); ++i) {
        const double m = (notas_[i].inicio + notas_[i].fin) / 2.0;
        const size_t despues = static_cast<size_t>(
            std::upper_bound(frases_.begin(), frases_.end(), m,
                             [](double v, const FraseRef& f) { return v < f.inicio; }) -
            frases_.begin());
        int32_t mejor = -1;
        double distancia = std::numeric_limits<double>::infinity();
        if (despues > 0) {
            const double alcance = std::min(m, fin_max[despues - 1]);
            const size_t j = static_cast<size_t>(
                std::lower_bound(fin_max.begin(), fin_max.begin() + despues, alcance) -
                fin_max.begin());
            mejor = static_cast<int32_t>(j);
            distancia = frases_[j].fin < m ? m - frases_[j].fin : 0.0;
        }
        if (despues < frases_.size() && frases_[despues].inicio - m < distancia)
            mejor = static_cast<int32_t>(despues);
        frase_de_nota_[i] = mejor;
    }

    ataque_.assign(notas_.size(), true);
    for (size_t i = 1; i < notas_.size(); ++i) {
        const NotaRef& a = notas_[i - 1];
        const NotaRef& b = notas_[i];
        if (b.inicio - a.fin < margen_ligadura && std::fabs(b.midi - a.midi) < paso_ligadura)
            ataque_[i] = false;
    }
    estado_.assign(notas_.size(), EstadoNota{});
}

double Puntuador::error_plegado(float midi, const NotaRef& nota) const {
    const float esperada = nota.midi + transposicion_;  // in f32, as the reference holds it
    double e = (static_cast<double>(midi) - static_cast<double>(esperada)) * 100.0;
    e -= 1200.0 * std::floor(e / 1200.0 + 0.5);
    return e;
}

VeredictoTrama Puntuador::puntuar_trama(const TramaTono& trama) {
    VeredictoTrama v;
    const double t = trama.tiempo;
    if (notas_.empty() || !finito(t)) return v;
    const bool sonora = trama.sonora && std::isfinite(trama.midi);

    // The note with the latest start not after t; an earlier, longer note
    // that still covers t is not considered.
    const auto it = std::upper_bound(notas_.begin(), notas_.end(), t,
                                     [](double x, const NotaRef& n) { return x < n.inicio; });
    int32_t dentro = -1;
    if (it != notas_.begin()) {
        const size_t i = static_cast<size_t>(it - notas_.begin()) - 1;
        if (t < notas_[i].fin) dentro = static_cast<int32_t>(i);
    }
    if (dentro >= 0) {
        EstadoNota& s = estado_[static_cast<size_t>(dentro)];
        ++s.tramas;
        v.nota = dentro;
        if (sonora) {
            ++s.sonoras;
            const double e = error_plegado(trama.midi, notas_[static_cast<size_t>(dentro)]);
            v.cents = static_cast<float>(e);
            if (std::fabs(e) <= tolerancia_cents_) {
                ++s.afinadas;
                v.afinada = true;
            }
            if (std::fabs(e) <= cents_contados) {
                ++s.contadas;
                s.suma_cents += e;
                s.suma_cents2 += e * e;
            }
        }
    }

    if (!sonora) return v;
    const double tol_ataque = std::min(cents_ataque, tolerancia_cents_);
    auto n = std::lower_bound(notas_.begin(), notas_.end(), t - busqueda_atras,
                              [](const NotaRef& a, double x) { return a.inicio < x; });
    for (; n != notas_.end() && n->inicio <= t + antes_ataque; ++n) {
        const size_t i = static_cast<size_t>(n - notas_.begin());
        EstadoNota& s = estado_[i];
        if (!ataque_[i] || s.ataque_t >= 0.0) continue;
        const double hasta = n->inicio + std::min(n->fin - n->inicio, despues_ataque);
        if (t < n->inicio - antes_ataque || t > hasta) continue;
        // An early onset belongs to this note only if the frame is not
        // inside another one.
        if (t < n->inicio && dentro >= 0 && dentro != static_cast<int32_t>(i)) continue;
        if (std::fabs(error_plegado(trama.midi, *n)) <= tol_ataque) s.ataque_t = t;
    }
    return v;
}

ResultadoToma Puntuador::resultado() const {
    ResultadoToma r;
    float lo = 1e9f, hi = -1e9f;
    for (const NotaRef& n : notas_) {
        const float m = n.midi + transposicion_;
        lo = std::min(lo, m);
        hi = std::max(hi, m);
    }
    const float w = (hi - lo) / 3.0f;
    r.registros[0].midi_min = lo;
    r.registros[0].midi_max = lo + w;
    r.registros[1].midi_min = lo + w;
    r.registros[1].midi_max = lo + 2.0f * w;
    r.registros[2].midi_min = lo + 2.0f * w;
    r.registros[2].midi_max = hi;

    const size_t nf = frases_.size();
    std::vector<double> wa(nf), sa(nf), wr(nf), sr(nf), wl(nf), sl(nf);
    double sum_m = 0, sum_km = 0, peso_r = 0, suma_r = 0, peso_l = 0, suma_l = 0;
    struct Sumas {
        int64_t contadas = 0, tramas = 0, afinadas = 0;
        double suma_cents = 0;
    } reg[3];

    for (size_t i = 0; i < notas_.size(); ++i) {
        const NotaRef& n = notas_[i];
        const EstadoNota& s = estado_[i];
        const size_t p = static_cast<size_t>(frase_de_nota_[i]);
        const double g = n.dorada ? 2.0 : 1.0;
        const double dur = n.fin - n.inicio;
        const double m = dur * g;
        // Frames without voice count against the note.
        const double k = s.tramas > 0 ? static_cast<double>(s.afinadas) / s.tramas : 0.0;
        wa[p] += m;
        sa[p] += k * m;
        sum_m += m;
        sum_km += k * m;

        if (ataque_[i]) {
            double rv = 0.0;
            if (s.ataque_t >= 0.0) {
                const double dt = std::fabs(s.ataque_t - n.inicio);
                rv = dt <= tolerancia_s_
                         ? 1.0
                         : std::clamp(1.0 - (dt - tolerancia_s_) / tolerancia_s_, 0.0, 1.0);
            }
            wr[p] += g;
            sr[p] += rv * g;
            peso_r += g;
            suma_r += rv * g;
        }
        if (dur > nota_larga) {
            double o = 0.0;
            if (s.tramas > 0 && s.contadas >= 2) {
                const double media = s.suma_cents / s.contadas;
                const double var =
                    std::clamp(s.suma_cents2 / s.contadas - media * media, 0.0, 1e12);
                const double sd = std::sqrt(var);
                o = std::clamp(1.0 - sd / (2.0 * tolerancia_cents_), 0.0, 1.0) *
                    (static_cast<double>(s.sonoras) / s.tramas);
            }
            wl[p] += m;
            sl[p] += o * m;
            peso_l += m;
            suma_l += o * m;
        }

        int idx = 1;
        if (w > 0.0f) {
            const float x = (n.midi + transposicion_ - lo) / w;
            idx = !(x > 0.0f) ? 0 : x >= 2.0f ? 2 : static_cast<int>(x);
        }
        reg[idx].contadas += s.contadas;
        reg[idx].suma_cents += s.suma_cents;
        reg[idx].tramas += s.tramas;
        reg[idx].afinadas += s.afinadas;
    }

    r.afinacion = sum_m != 0.0 ? sum_km / sum_m : 0.0;
    r.ritmo = peso_r > 0.0 ? suma_r / peso_r : r.afinacion;
    r.notas_largas = peso_l > 0.0 ? suma_l / peso_l : r.afinacion;
    for (int i = 0; i < 3; ++i) {
        r.registros[i].cents = reg[i].contadas > 0 ? reg[i].suma_cents / reg[i].contadas : 0.0;
        r.registros[i].afinado =
            reg[i].tramas > 0 ? static_cast<double>(reg[i].afinadas) / reg[i].tramas : 0.0;
        r.registros[i].cuenta = static_cast<int32_t>(std::min<int64_t>(reg[i].contadas, INT32_MAX));
    }

    // Phrases, with the streak bonus: b grows with the run of phrases at 0.8
    // or more just before, b* (the ideal) with the count of phrases before, so
    // that a flawless take reaches exactly 10000.
    double num = 0.0, den = 0.0;
    int32_t racha = 0, previas = 0;
    std::vector<double> bono;
    std::vector<size_t> origen;
    for (size_t j = 0; j < nf; ++j) {
        if (!(wa[j] > 0.0)) continue;
        ResultadoFraseToma f;
        f.inicio = frases_[j].inicio;
        f.fin = frases_[j].fin;
        f.afinacion = sa[j] / wa[j];
        f.ritmo = wr[j] > 0.0 ? sr[j] / wr[j] : f.afinacion;
        f.notas_largas = wl[j] > 0.0 ? sl[j] / wl[j] : f.afinacion;
        f.valor = 0.6 * f.afinacion + 0.25 * f.ritmo + 0.15 * f.notas_largas;
        f.estrellas = f.valor >= 0.9    ? 5
                      : f.valor >= 0.75 ? 4
                      : f.valor >= 0.6  ? 3
                      : f.valor >= 0.4  ? 2
                      : f.valor >= 0.2  ? 1
                                        : 0;
        const double b = 1.0 + 0.1 * std::min(racha, 5);
        const double ideal = 1.0 + 0.1 * std::min(previas, 5);
        num += b * f.valor * wa[j];
        den += ideal * wa[j];
        r.frases.push_back(f);
        bono.push_back(b);
        origen.push_back(j);
        racha = f.valor >= 0.8 ? racha + 1 : 0;
        ++previas;
    }
    if (den > 0.0) {
        r.total = std::min(redondear_puntos(10000.0 * num / den), 10000);
        for (size_t q = 0; q < r.frases.size(); ++q)
            r.frases[q].puntos =
                redondear_puntos(wa[origen[q]] * 10000.0 * r.frases[q].valor * bono[q] / den);
    }
    return r;
}

void Puntuador::reiniciar() {
    estado_.assign(notas_.size(), EstadoNota{});
}

std::unique_ptr<Puntuador> crear_puntuador(const std::vector<NotaRef>& notas,
                                           const std::vector<FraseRef>& frases, int32_t dificultad,
                                           float transposicion) {
    return std::make_unique<Puntuador>(notas, frases, dificultad, transposicion);
}

}  // namespace vn
