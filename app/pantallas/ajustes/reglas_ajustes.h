// The settings screen's small rules, apart from its widgets.
#pragma once

#include <QString>
#include <optional>

namespace reglasAjustes {

// Seconds as whole milliseconds, halves away from zero.
long long milisegundos(double segundos);

// The difficulty shown: a stored 2 reads as 1 where the edition offers no
// expert difficulty (the stored value stays as it is).
int dificultadMostrada(int guardada, bool experto);

// The monitoring slider: 20 steps of 0.05 over 0..1.
inline constexpr int kPasosRetorno = 20;
int pasoRetorno(double valor);
double valorRetorno(int paso);
// "35 %": round(100 × value) and " %".
QString etiquetaRetorno(double valor);

// The level the engine monitors at: none while singing without headphones
// (the echo canceller would fight it), else the stored level.
double nivelRetornoMotor(bool sinCascos, double retorno);

// The latency row's status: the message when there is one, else "not
// calibrated" or the latency of the microphone in use.
QString textoLatencia(const std::optional<QString>& mensaje, std::optional<double> latenciaS,
                      bool movil);

}  // namespace reglasAjustes
