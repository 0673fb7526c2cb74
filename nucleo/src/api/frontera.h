// The C boundary's guard: no exception may leave an exported function.
#pragma once

#include <string>

namespace vn {

// Runs `cuerpo` and returns its result; any exception becomes `fallo`.
template <class R, class F>
R proteger(R fallo, F&& cuerpo) noexcept {
    try {
        return cuerpo();
    } catch (...) {
        return fallo;
    }
}

// For exports without a result.
template <class F>
void proteger(F&& cuerpo) noexcept {
    try {
        cuerpo();
    } catch (...) {
    }
}

// The calling thread's last-error text of the handle-less take export;
// created empty on first use, freed when the thread ends.
std::string& error_hilo();

}  // namespace vn
