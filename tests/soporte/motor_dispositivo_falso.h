// A scriptable audio device for the engine's tests: each step of the start
// (audio system, duplex open, output-only open, start) can be made to fail,
// and the test itself runs the callback, block by block, on its own thread,
// with a microphone signal of its choice.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "motor/dispositivo.h"
#include "motor/motor.h"
#include "toma/trabajador.h"

namespace velisto::prueba {

struct GuionDispositivo {
    bool falla_iniciar = false;
    bool falla_duplex = false;
    bool falla_salida = false;  // the output-only retry
    bool falla_arrancar = false;
    // The test promises to run the callback once per period, in real time
    // (the engine then makes its chunks on a thread of its own).
    bool tiempo_real = false;
};

class DispositivoFalso final : public vn::Dispositivo {
  public:
    explicit DispositivoFalso(GuionDispositivo guion = {}) : guion_(guion) {}

    bool iniciar() override { return !guion_.falla_iniciar; }
    bool abrir(const vn::ConfigDispositivo& config, bool duplex) override {
        ++aperturas;
        if (duplex ? guion_.falla_duplex : guion_.falla_salida) return false;
        config_ = config;
        duplex_ = duplex;
        abierto_ = true;
        return true;
    }
    bool arrancar() override { return abierto_ && !guion_.falla_arrancar; }
    void cerrar() override { abierto_ = false; }
    bool tiempo_real() const override { return guion_.tiempo_real; }

    // Runs the callback for `n` frames with `micro` (n samples, or null for
    // silence on a duplex device) and returns the n stereo output frames.
    std::vector<float> bloque(int32_t n, const float* micro = nullptr) {
        std::vector<float> salida(2 * static_cast<size_t>(n), 0.0f);
        std::vector<float> silencio;
        if (duplex_ && micro == nullptr) {
            silencio.assign(static_cast<size_t>(n), 0.0f);
            micro = silencio.data();
        }
        config_.retorno(config_.usuario, salida.data(), duplex_ ? micro : nullptr, n);
        return salida;
    }

    bool duplex() const { return duplex_; }
    const vn::ConfigDispositivo& config() const { return config_; }
    int aperturas = 0;

  private:
    GuionDispositivo guion_;
    vn::ConfigDispositivo config_;
    bool duplex_ = false;
    bool abierto_ = false;
};

// An engine on a fake device. With `sin_trabajador` the worker thread is
// stopped right after the start, so the test runs its cycles itself
// (motor->trabajador().ciclo()) in a known order with the blocks.
struct MotorFalso {
    explicit MotorFalso(GuionDispositivo guion = {}, bool sin_trabajador = false,
                        int32_t tasa = 48000) {
        auto d = std::make_unique<DispositivoFalso>(guion);
        disp = d.get();
        motor = std::make_unique<vn::Motor>(tasa, false, std::move(d));
        arrancado = motor->iniciar();
        if (sin_trabajador) motor->trabajador().detener();
    }
    // Runs blocks of `n` frames until one plays the song (the stems are
    // decoded by then), then waits for the decoder to fill its rings, so
    // that the next blocks never stall. False after `max_ms`.
    bool hasta_que_suene(int32_t n = 480, int max_ms = 5000) {
        motor->reproducir();
        const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
        while (std::chrono::steady_clock::now() < fin) {
            disp->bloque(n);
            if (motor->posicion() > 0) {
                return hasta_decodificado(motor->almacen().capacidad() -
                                          vn::AlmacenPistas::kBloque);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Waits until the decoder thread is `tramas` frames (or the rest of the
    // song) ahead of the read position, so that the blocks the test runs
    // next cannot stall however the threads are scheduled. The store's
    // consumer is the test thread (it runs the callback), or the engine's
    // own chunk maker on a real-time device. False after `max_ms`.
    bool hasta_decodificado(int64_t tramas, int max_ms = 10000) {
        const vn::AlmacenPistas& a = motor->almacen();
        const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
        while (true) {
            const int64_t p = a.pos_lectura();
            if (a.disponibles(p) >= std::min(tramas, a.duracion() - p)) return true;
            if (std::chrono::steady_clock::now() > fin) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    DispositivoFalso* disp = nullptr;
    std::unique_ptr<vn::Motor> motor;
    bool arrancado = false;
};

}  // namespace velisto::prueba
