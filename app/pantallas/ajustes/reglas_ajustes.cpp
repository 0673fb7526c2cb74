/*
 * Converts between stored settings, slider steps, engine levels and the texts shown, without
 * changing any stored value.
 */
#include "pantallas/ajustes/reglas_ajustes.h"

#include <algorithm>
#include <cmath>

#include "l10n/idioma.h"

namespace reglasAjustes {

long long milisegundos(double segundos) {
    // std::llround rounds halves away from zero; a value beyond the integer
    // range (or not a number) would be undefined, so it reads as 0.
    const double ms = segundos * 1000.0;
    // The limit of 9e15 lies well inside the range of long long. An ordinary 0.1234 s gives 123.4
    // ms and returns 123.
    if (!std::isfinite(ms) || std::abs(ms) > 9e15) return 0;
    return std::llround(ms);
}

int dificultadMostrada(int guardada, bool experto) {
    return (guardada == 2 && !experto) ? 1 : guardada;
}

// Rounds to the nearest step: 0.37 × 20 is 7.4, giving step 7, which valorRetorno() turns back
// into 0.35.
int pasoRetorno(double valor) {
    if (!std::isfinite(valor)) return 0;
    return std::clamp(static_cast<int>(std::lround(valor * kPasosRetorno)), 0, kPasosRetorno);
}

double valorRetorno(int paso) {
    // Steps outside the slider are pulled to its ends: -3 gives 0.0 and 25 gives 1.0.
    return std::clamp(paso, 0, kPasosRetorno) / static_cast<double>(kPasosRetorno);
}

QString etiquetaRetorno(double valor) {
    const double v = std::isfinite(valor) ? valor : 0.0;
    return QString::number(std::lround(100.0 * v)) + QStringLiteral(" %");
}

double nivelRetornoMotor(bool sinCascos, double retorno) {
    return sinCascos ? 0.0 : retorno;
}

QString textoLatencia(const std::optional<QString>& mensaje, std::optional<double> latenciaS,
                      bool movil) {
    if (mensaje) return *mensaje;
    if (!latenciaS) return l10n::tr().sinCalibrar();
    const l10n::Entero ms(milisegundos(*latenciaS));
    return movil ? l10n::tr().latenciaMsMovil(ms) : l10n::tr().latenciaMs(ms);
}

}  // namespace reglasAjustes
