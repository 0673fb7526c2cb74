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

// Scoring weights and thresholds.
constexpr double peso_dorada = 2.0;  // a golden note weighs twice
// A phrase's value: these shares of pitch, rhythm and long notes.
constexpr double peso_afinacion = 0.6;
constexpr double peso_ritmo = 0.25;
constexpr double peso_notas_largas = 0.15;
// Stars: one for each of these a phrase's value reaches (0..5).
constexpr double umbrales_estrellas[] = {0.2, 0.4, 0.6, 0.75, 0.9};
// The streak: each phrase in a row at umbral_racha or more before this one
// adds bono_por_frase to its weight, up to racha_max phrases.
constexpr double umbral_racha = 0.8;
constexpr double bono_por_frase = 0.1;
constexpr int32_t racha_max = 5;
constexpr double puntos_max = 10000.0;  // a flawless take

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

namespace {

// Rhythm of one note from its heard onset: full within the tolerance,
// falling to 0 at twice the tolerance; 0 when no onset was heard.
double valor_ritmo(const EstadoNota& s, const NotaRef& n, double tolerancia_s) {
    if (s.ataque_t < 0.0) return 0.0;
    const double dt = std::fabs(s.ataque_t - n.inicio);
    return dt <= tolerancia_s ? 1.0
                              : std::clamp(1.0 - (dt - tolerancia_s) / tolerancia_s, 0.0, 1.0);
}

// Steadiness of one long note: 1 less its pitch spread against twice the
// tolerance, times the voiced share of its frames; 0 with fewer than two
// counted frames.
double valor_nota_larga(const EstadoNota& s, double tolerancia_cents) {
    if (s.tramas <= 0 || s.contadas < 2) return 0.0;
    const double media = s.suma_cents / s.contadas;
    const double var = std::clamp(s.suma_cents2 / s.contadas - media * media, 0.0, 1e12);
    const double sd = std::sqrt(var);
    return std::clamp(1.0 - sd / (2.0 * tolerancia_cents), 0.0, 1.0) *
           (static_cast<double>(s.sonoras) / s.tramas);
}

int32_t estrellas_de(double valor) {
    int32_t e = 0;
    for (double umbral : umbrales_estrellas)
        if (valor >= umbral) ++e;
    return e;
}

}  // namespace

void Puntuador::registros(ResultadoToma& r) const {
    // Thirds of the transposed range of the kept notes.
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

    struct Sumas {
        int64_t contadas = 0, tramas = 0, afinadas = 0;
        double suma_cents = 0;
    } reg[3];
    for (size_t i = 0; i < notas_.size(); ++i) {
        const NotaRef& n = notas_[i];
        const EstadoNota& s = estado_[i];
        // A flat range (w == 0) puts every note in the middle third.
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
    for (int i = 0; i < 3; ++i) {
        r.registros[i].cents = reg[i].contadas > 0 ? reg[i].suma_cents / reg[i].contadas : 0.0;
        r.registros[i].afinado =
            reg[i].tramas > 0 ? static_cast<double>(reg[i].afinadas) / reg[i].tramas : 0.0;
        r.registros[i].cuenta = static_cast<int32_t>(std::min<int64_t>(reg[i].contadas, INT32_MAX));
    }
}

void Puntuador::frases_y_racha(const std::vector<Medias>& por_frase, ResultadoToma& r) const {
    // The streak bonus b grows with the run of phrases at umbral_racha or
    // more just before; the ideal bonus with the count of phrases before, so
    // that a flawless take reaches exactly puntos_max.
    double num = 0.0, den = 0.0;
    int32_t racha = 0, previas = 0;
    std::vector<double> bono;
    std::vector<size_t> origen;
    for (size_t j = 0; j < por_frase.size(); ++j) {
        const Medias& m = por_frase[j];
        if (!m.afinacion.tiene_peso()) continue;  // a phrase without notes is left out
        ResultadoFraseToma f;
        f.inicio = frases_[j].inicio;
        f.fin = frases_[j].fin;
        f.afinacion = m.afinacion.suma / m.afinacion.peso;
        f.ritmo = m.ritmo.media_o(f.afinacion);
        f.notas_largas = m.largas.media_o(f.afinacion);
        f.valor = peso_afinacion * f.afinacion + peso_ritmo * f.ritmo +
                  peso_notas_largas * f.notas_largas;
        f.estrellas = estrellas_de(f.valor);
        const double b = 1.0 + bono_por_frase * std::min(racha, racha_max);
        const double ideal = 1.0 + bono_por_frase * std::min(previas, racha_max);
        num += b * f.valor * m.afinacion.peso;
        den += ideal * m.afinacion.peso;
        r.frases.push_back(f);
        bono.push_back(b);
        origen.push_back(j);
        racha = f.valor >= umbral_racha ? racha + 1 : 0;
        ++previas;
    }
    if (den > 0.0) {
        r.total =
            std::min(redondear_puntos(puntos_max * num / den), static_cast<int32_t>(puntos_max));
        for (size_t q = 0; q < r.frases.size(); ++q)
            r.frases[q].puntos = redondear_puntos(por_frase[origen[q]].afinacion.peso * puntos_max *
                                                  r.frases[q].valor * bono[q] / den);
    }
}

ResultadoToma Puntuador::resultado() const {
    ResultadoToma r;
    registros(r);

    // Each note adds to its phrase's means and to the take's.
    std::vector<Medias> por_frase(frases_.size());
    Medias toma;
    for (size_t i = 0; i < notas_.size(); ++i) {
        const NotaRef& n = notas_[i];
        const EstadoNota& s = estado_[i];
        Medias& frase = por_frase[static_cast<size_t>(frase_de_nota_[i])];
        const double g = n.dorada ? peso_dorada : 1.0;
        const double dur = n.fin - n.inicio;
        // Frames without voice count against the note.
        const double afinada = s.tramas > 0 ? static_cast<double>(s.afinadas) / s.tramas : 0.0;
        frase.afinacion.sumar(afinada, dur * g);
        toma.afinacion.sumar(afinada, dur * g);
        if (ataque_[i]) {
            const double rv = valor_ritmo(s, n, tolerancia_s_);
            frase.ritmo.sumar(rv, g);
            toma.ritmo.sumar(rv, g);
        }
        if (dur > nota_larga) {
            const double o = valor_nota_larga(s, tolerancia_cents_);
            frase.largas.sumar(o, dur * g);
            toma.largas.sumar(o, dur * g);
        }
    }
    r.afinacion = toma.afinacion.media_o(0.0);
    r.ritmo = toma.ritmo.media_o(r.afinacion);
    r.notas_largas = toma.largas.media_o(r.afinacion);

    frases_y_racha(por_frase, r);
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
