// Runs two independent pieces of offline work at once: `segunda` on a
// helper thread, `primera` on the caller's. When no thread can be started
// both run on the caller's thread, one after the other. An exception of
// either is rethrown on the caller's thread once both have finished.
#pragma once

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace vn {

template <class F1, class F2>
void en_paralelo(F1&& primera, F2&& segunda) {
    std::exception_ptr fallo_segunda;
    auto tarea = [&] {
        try {
            segunda();
        } catch (...) {
            fallo_segunda = std::current_exception();
        }
    };
    std::thread hilo;
    try {
        hilo = std::thread(tarea);
    } catch (const std::system_error&) {
        // No helper thread: run both here instead.
    }
    std::exception_ptr fallo_primera;
    try {
        primera();
    } catch (...) {
        fallo_primera = std::current_exception();
    }
    if (hilo.joinable()) {
        hilo.join();
    } else {
        tarea();
    }
    if (fallo_primera) std::rethrow_exception(fallo_primera);
    if (fallo_segunda) std::rethrow_exception(fallo_segunda);
}

}  // namespace vn
