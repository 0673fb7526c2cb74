#include "pantallas/mi_voz/nota_voz.h"

#include <algorithm>
#include <cmath>

#include "l10n/idioma.h"

namespace {
constexpr int kTramasSostenidas = 100;
constexpr double kCercaSemitonos = 1.0;
}  // namespace

QString nombreNota(double midi) {
    const long long n = std::llround(midi);
    const QStringList nombres = l10n::tr().nombresNotas().split(QLatin1Char(' '));
    // C++'s % keeps the dividend's sign: -1 % 12 is -1, the name is the 12th.
    const long long resto = ((n % 12) + 12) % 12;
    const long long octava = n / 12 - 1;  // truncated toward zero
    const QString nombre = resto < nombres.size() ? nombres[resto] : QString();
    return nombre + QString::number(octava);
}

std::optional<double> notaSostenida(const std::vector<Trama>& tramas) {
    std::vector<double> tonos;
    tonos.reserve(tramas.size());
    for (const Trama& t : tramas)
        if (t.sonora && t.midi > 0) tonos.push_back(t.midi);
    if (tonos.empty()) return std::nullopt;
    const auto medio = tonos.begin() + static_cast<std::ptrdiff_t>(tonos.size() / 2);
    std::nth_element(tonos.begin(), medio, tonos.end());
    const double mediana = *medio;
    const auto cerca = std::count_if(tonos.begin(), tonos.end(), [mediana](double p) {
        return std::abs(p - mediana) <= kCercaSemitonos;
    });
    // A whole count, free of the rounding of summed fractions of a second.
    if (cerca < kTramasSostenidas) return std::nullopt;
    return mediana;
}
