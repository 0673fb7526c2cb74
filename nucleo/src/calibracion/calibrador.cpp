#include "calibracion/calibrador.h"

namespace vn {

Calibrador::Calibrador(int32_t tasa)
    : tasa_(tasa), plan_(PlanClics::para(tasa)), clic_(generar_clic(tasa)) {
    for (int32_t k = 0; k < PlanClics::kCantidad; ++k) posiciones_.push_back(plan_.posicion(k));
    // Scratch for the analysis, sized once so a run allocates nothing.
    trabajo_.diferencia.reserve(static_cast<size_t>(plan_.ventana));
    trabajo_.ruido.reserve(static_cast<size_t>(plan_.ruido + 1));
    trabajo_.retardos.reserve(PlanClics::kCantidad);
}

void Calibrador::solicitar() {
    // The request before the state: a worker finishing the previous run
    // re-checks the request after publishing, so it cannot leave its stale
    // result standing over this one (see disparar).
    pedida_ns_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count());
    pedir_calibracion_.store(1);
    calibracion_estado_.store(0);
}

void Calibrador::vencer(std::chrono::steady_clock::time_point ahora,
                        std::chrono::nanoseconds plazo) {
    if (calibracion_estado_.load() != 0) return;
    const int64_t ns = pedida_ns_.load();
    const auto pedida = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
    if (ahora - pedida < plazo) return;
    // Only the state changes. A request made meanwhile is left running: it
    // has moved the time it was asked at.
    int32_t en_curso = 0;
    if (calibracion_estado_.compare_exchange_strong(en_curso, -1) && pedida_ns_.load() != ns) {
        int32_t fallida = -1;
        calibracion_estado_.compare_exchange_strong(fallida, 0);
    }
}

int32_t Calibrador::estado(double* latencia, double* dispersion) const {
    // The state is published last; reading it first pairs it with values at
    // least as new as itself.
    const int32_t e = calibracion_estado_.load();
    if (latencia) *latencia = calibracion_latencia_.load();
    if (dispersion) *dispersion = calibracion_dispersion_.load();
    return e;
}

bool Calibrador::tomar_solicitud(int64_t reloj, int64_t& inicio_clics) {
    if (pedir_calibracion_.load() == 0) return false;
    // The start is published before the request is cleared, so at every
    // moment one of the two shows that a run is pending. A request made in
    // between is served by this very run, which starts after it.
    inicio_clics = reloj;
    calibracion_inicio_.store(reloj);
    pedir_calibracion_.store(0);
    return true;
}

void Calibrador::clics_bloque(int64_t reloj, int64_t& inicio_clics, float* izquierda,
                              float* derecha, int32_t n) const {
    if (inicio_clics < 0) return;
    const int64_t largo = static_cast<int64_t>(clic_.size());
    for (int32_t i = 0; i < n; ++i) {
        const int64_t g = reloj + i - inicio_clics - plan_.primero;
        if (g < 0) continue;
        const int64_t k = g / plan_.separacion;
        const int64_t dentro = g % plan_.separacion;
        if (k < PlanClics::kCantidad && dentro < largo) {
            const float s = clic_[static_cast<size_t>(dentro)];
            izquierda[i] = s;
            derecha[i] = s;
        }
    }
    if (reloj + n - inicio_clics >= plan_.ventana) inicio_clics = -1;
}

bool Calibrador::disparar(int64_t capturadas, int64_t voz_base, const std::vector<float>& voz) {
    int64_t s = calibracion_inicio_.load();
    if (s < 0 || capturadas < s + plan_.ventana) return false;
    // A restart taken by the callback since the load moved the start on:
    // leave the new run alone.
    if (!calibracion_inicio_.compare_exchange_strong(s, -1)) return false;
    // A restart asked for but not yet taken supersedes this run: its
    // result would be stale and the state must stay "running".
    if (pedir_calibracion_.load() != 0) return false;

    const int64_t desde = s - voz_base;
    if (desde < 0 || desde + plan_.ventana > static_cast<int64_t>(voz.size())) {
        publicar(-1);
        return true;
    }
    const ResultadoCalibracion r =
        analizar_clics(voz.data() + desde, plan_.ventana, tasa_, posiciones_, trabajo_);
    // Only a reliable run replaces the published values: a failed one
    // (too few clicks, or too much spread) would otherwise overwrite the
    // last good latency with zeros or a guess.
    if (r.fiable) {
        calibracion_latencia_.store(r.retardo_s);
        calibracion_dispersion_.store(r.dispersion_ms);
    }
    publicar(r.fiable ? 1 : -1);
    return true;
}

void Calibrador::publicar(int32_t estado) {
    calibracion_estado_.store(estado);
    // A restart asked for while this run was being analysed: the state
    // belongs to the new run, which is running.
    if (pedir_calibracion_.load() != 0 || calibracion_inicio_.load() >= 0)
        calibracion_estado_.compare_exchange_strong(estado, 0);
}

}  // namespace vn
