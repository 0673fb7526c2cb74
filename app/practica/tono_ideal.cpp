/*
 * Proposes a transposition by scoring every combination of shift and octave against a voice range.
 * Unreliable notes are dropped, the rest are reduced to a low and a high pitch, and the cheapest
 * candidate wins. Quick voices take the same path through a typical range, except `original`,
 * which needs no search.
 */
#include "practica/tono_ideal.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <limits>

#include "l10n/idioma.h"

namespace {

std::vector<NotaRef> utiles(const std::vector<NotaRef>& notas) {
    std::vector<NotaRef> r;
    for (const NotaRef& n : notas)
        if (n.confianza >= 0.5 && n.fin > n.inicio) r.push_back(n);
    return r;
}

// The pitch at which the running duration first reaches `total * p`.
double punto(const std::vector<NotaRef>& ordenadas, double total, double p) {
    double suma = 0;
    for (const NotaRef& n : ordenadas) {
        suma += n.fin - n.inicio;
        if (suma >= total * p) return n.midi;
    }
    return ordenadas.back().midi;
}

}  // namespace

QString TonoIdeal::texto() const {
    const l10n::AppLocalizations& t = l10n::tr();
    QString primera;
    if (semitonos > 0)
        primera = QStringLiteral("+") + QString::number(semitonos);
    else if (semitonos < 0)
        primera = QString::number(semitonos);
    else
        primera = t.tonoOriginal();
    if (octava < 0) return primera + t.octavaMasGrave();
    if (octava > 0) return primera + t.octavaMasAguda();
    return primera;
}

std::optional<std::pair<double, double>> rangoMelodia(const std::vector<NotaRef>& notas) {
    std::vector<NotaRef> kept = utiles(notas);
    if (kept.empty()) return std::nullopt;
    std::stable_sort(kept.begin(), kept.end(),
                     [](const NotaRef& a, const NotaRef& b) { return a.midi < b.midi; });
    double total = 0;
    for (const NotaRef& n : kept) total += n.fin - n.inicio;
    // Weighting by duration lets brief outliers drop out: notes of 0.5, 9 and 0.5 s at 40, 60 and
    // 80 give 60 for both ends.
    return std::pair{punto(kept, total, 0.1), punto(kept, total, 0.9)};
}

std::optional<TonoIdeal> tonoIdeal(const std::vector<NotaRef>& notas, const PerfilVoz& perfil) {
    const auto rango = rangoMelodia(notas);
    if (!rango) return std::nullopt;
    const auto [bajo, alto] = *rango;
    const double centroPerfil = (perfil.grave + perfil.agudo) / 2;
    double mejorCoste = std::numeric_limits<double>::infinity();
    TonoIdeal mejor;
    for (int o = -1; o <= 1; ++o) {
        for (int s = -6; s <= 6; ++s) {
            const double l = bajo + s + 12 * o;
            const double h = alto + s + 12 * o;
            const double debajo = std::max(0.0, perfil.grave - l);
            const double encima = std::max(0.0, h - perfil.agudo);
            const double centro = std::abs((l + h) / 2 - centroPerfil);
            // Leaving the voice's range costs far more than anything else, then come centring and
            // small shifts. A melody of 60 to 72 for a voice of 43 to 62 gives shift 0, octave -1:
            // it becomes 48 to 60, fits, and costs 0.3 for its centre plus 0.5 for the octave.
            const double coste =
                10 * (debajo + encima) + 0.2 * centro + 0.3 * std::abs(s) + 0.5 * std::abs(o);
            if (coste < mejorCoste) {
                mejorCoste = coste;
                mejor = TonoIdeal{s, o};
            }
        }
    }
    return mejor;
}

PerfilVoz perfilTipico(VozRapida voz) {
    const QDateTime fecha(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    switch (voz) {
        case VozRapida::grave:
            return PerfilVoz{43, 62, fecha};
        case VozRapida::aguda:
            return PerfilVoz{55, 74, fecha};
        case VozRapida::original:
            break;
    }
    return PerfilVoz{0, 127, fecha};
}

std::optional<TonoIdeal> tonoParaVoz(const std::vector<NotaRef>& notas, VozRapida voz) {
    // Answered before the notes are looked at, so even an empty melody gets a proposal here.
    if (voz == VozRapida::original) return TonoIdeal{0, 0};
    return tonoIdeal(notas, perfilTipico(voz));
}

int tonoTurno(const std::vector<NotaRef>& notas, VozRapida voz, int ajuste) {
    const auto propuesta = tonoParaVoz(notas, voz);
    // Only the semitones enter the sum; the octave hint is dropped. A proposal of 4 with an
    // adjustment of 5 gives 9, clamped to 6.
    const long suma = static_cast<long>(ajuste) + (propuesta ? propuesta->semitonos : 0);
    return static_cast<int>(std::clamp(suma, -6L, 6L));
}

std::optional<VozRapida> registroMelodia(const std::vector<NotaRef>& notas) {
    const auto rango = rangoMelodia(notas);
    if (!rango) return std::nullopt;
    const double m = (rango->first + rango->second) / 2;
    if (m >= 64) return VozRapida::aguda;
    // Strict on purpose of the bounds: a middle of exactly 55 is `grave`, while exactly 64 is
    // already `aguda`.
    if (m > 55) return VozRapida::original;
    return VozRapida::grave;
}
