// The application's log and the guard that keeps exceptions out of Qt's
// event loop: every slot, timer callback and connected lambda that can throw
// runs its body through `vigilar`.
#pragma once

#include <QLoggingCategory>
#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcVelisto)

// Logs a failure of `donde` with its reason.
void registrarFallo(const char* donde, const char* motivo);

// Runs `cuerpo`; an exception is logged and swallowed. Returns false then.
template <class F>
bool vigilar(const char* donde, F&& cuerpo) noexcept {
    try {
        cuerpo();
        return true;
    } catch (const std::exception& e) {
        registrarFallo(donde, e.what());
    } catch (...) {
        registrarFallo(donde, "unknown exception");
    }
    return false;
}
