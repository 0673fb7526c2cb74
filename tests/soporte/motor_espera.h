// Waiting helpers for tests that run the engine in real time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace velisto::prueba {

// Polls `condicion` every 2 ms until it holds or `ms` milliseconds passed;
// returns whether it held.
inline bool esperar(const std::function<bool()>& condicion, int ms = 3000) {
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

}  // namespace velisto::prueba
