// The null audio back end: a duplex device of our own whose thread runs the
// callback once per period, paced by absolute deadlines on the steady clock
// (start + k periods), so that late wake-ups do not accumulate into drift.
// Its microphone is silent and its output is discarded.
//
// Test loopback: when the environment variable VELISTO_NULO_LAZO is set
// (even empty) at the time vn_crear selects the null back end, the
// microphone instead returns the output through a LazoPrueba, configured by
// the variable's "clave=valor" pairs, for example
//     VELISTO_NULO_LAZO="retardo_ms=120,ganancia=0.5,eco=0.2,sala_ms=150,ruido=0.001"
// (see OpcionesLazo). The application never selects the null back end, so
// the variable has no effect on it.
//
// Control thread for every method; the callback runs on the device's thread.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "motor/dispositivo.h"
#include "motor/lazo_prueba.h"

namespace vn {

class DispositivoNulo final : public Dispositivo {
  public:
    // `lazo` given: the microphone is the loopback of the output.
    explicit DispositivoNulo(std::optional<OpcionesLazo> lazo = std::nullopt);
    ~DispositivoNulo() override;

    // The loopback asked for by VELISTO_NULO_LAZO, or none.
    static std::optional<OpcionesLazo> lazo_del_entorno();

    bool iniciar() override { return true; }
    bool abrir(const ConfigDispositivo& config, bool duplex) override;
    bool arrancar() override;
    void cerrar() override;

  private:
    void bucle();  // the device thread

    std::optional<OpcionesLazo> opciones_;
    std::unique_ptr<LazoPrueba> lazo_;
    ConfigDispositivo config_;
    bool abierto_ = false;
    bool duplex_ = true;
    std::vector<float> salida_, entrada_;
    std::atomic<bool> parar_{false};
    std::thread hilo_;
};

}  // namespace vn
