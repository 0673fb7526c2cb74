// Waiting helpers for tests that run the engine in real time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "velisto_nucleo.h"

namespace velisto::prueba {

// Polls `condicion` every 2 ms until it holds or `ms` milliseconds passed;
// returns whether it held.
// The bound is generous: it only costs time when the test fails, and a
// loaded machine (sanitizers, parallel suites) can be seconds late.
inline bool esperar(const std::function<bool()>& condicion, int ms = 15000) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condicion()) {
        if (std::chrono::steady_clock::now() > fin) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void dormir(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// An engine handle destroyed with its scope, so that a failed assertion
// does not leak the engine (and its threads) into the next test.
class Manejo {
  public:
    explicit Manejo(Manejador* m) : m_(m) {}
    ~Manejo() { cerrar(); }
    Manejo(const Manejo&) = delete;
    Manejo& operator=(const Manejo&) = delete;
    operator Manejador*() const { return m_; }
    void cerrar() {
        vn_destruir(m_);
        m_ = nullptr;
    }

  private:
    Manejador* m_;
};

}  // namespace velisto::prueba
