/*
 * Runs the audio callback from a plain thread paced by the steady clock, with buffers sized once
 * per opening. Each period passes microphone samples, silent or taken from the loopback, to the
 * callback and then hands the output it wrote to the loopback. Opening must come before starting,
 * and closing joins the thread, so the configuration and buffers never change under a running
 * loop.
 */
#include "motor/dispositivo_nulo.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace vn {

DispositivoNulo::DispositivoNulo(std::optional<OpcionesLazo> lazo) : opciones_(std::move(lazo)) {}

DispositivoNulo::~DispositivoNulo() {
    cerrar();
}

std::optional<OpcionesLazo> DispositivoNulo::lazo_del_entorno() {
    const char* texto = std::getenv("VELISTO_NULO_LAZO");
    if (texto == nullptr) return std::nullopt;
    return OpcionesLazo::leer(texto);
}

bool DispositivoNulo::abrir(const ConfigDispositivo& config, bool duplex) {
    cerrar();
    if (config.retorno == nullptr || config.tasa <= 0 || config.periodo <= 0) return false;
    config_ = config;
    duplex_ = duplex;
    salida_.assign(static_cast<size_t>(2 * config.periodo), 0.0f);
    entrada_.assign(static_cast<size_t>(config.periodo), 0.0f);
    lazo_.reset();
    if (opciones_) lazo_ = std::make_unique<LazoPrueba>(*opciones_, config.tasa, config.periodo);
    abierto_ = true;
    return true;
}

bool DispositivoNulo::arrancar() {
    // A second start while the thread runs changes nothing and reports success; without an open
    // stream it fails.
    if (!abierto_ || hilo_.joinable()) return abierto_;
    // cerrar leaves the flag raised, and abrir calls cerrar, so without this the loop would end at
    // once.
    parar_.store(false);
    hilo_ = std::thread([this] { bucle(); });
    return true;
}

void DispositivoNulo::cerrar() {
    parar_.store(true);
    // The loop tests the flag once per period, so the join can wait for the current callback and
    // sleep. The callback itself must not call this, since a thread cannot join itself.
    if (hilo_.joinable()) hilo_.join();
    abierto_ = false;
}

void DispositivoNulo::bucle() {
    using reloj = std::chrono::steady_clock;
    const int64_t periodo = config_.periodo;
    auto inicio = reloj::now();
    int64_t k = 0;
    while (!parar_.load()) {
        // Read before this block's output exists, so the loopback can only return earlier blocks.
        if (lazo_) lazo_->microfono(entrada_.data(), config_.periodo);
        std::fill(salida_.begin(), salida_.end(), 0.0f);
        config_.retorno(config_.usuario, salida_.data(), duplex_ ? entrada_.data() : nullptr,
                        config_.periodo);
        if (lazo_) lazo_->reproducido(salida_.data(), config_.periodo);
        ++k;
        // Deadline of period k, exact in nanoseconds: no rounding drift.
        auto plazo =
            inicio + std::chrono::nanoseconds(k * periodo * 1'000'000'000LL / config_.tasa);
        const auto ahora = reloj::now();
        if (ahora - plazo > std::chrono::milliseconds(500)) {
            // Stopped for a long time (debugger, overloaded machine): start
            // counting again instead of racing through the missed periods.
            inicio = ahora;
            k = 0;
            continue;
        }
        // A deadline already past returns at once, so delays up to 500 ms are made up by
        // back-to-back callbacks.
        std::this_thread::sleep_until(plazo);
    }
}

}  // namespace vn
