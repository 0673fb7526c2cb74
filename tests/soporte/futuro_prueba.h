// Awaiting the application's futures in tests: the event loop runs (so the
// HTTP client and the timers work) until the future has finished, within a
// bound.
#pragma once

#include <QFuture>
#include <exception>
#include <string>

#include "comun/errores.h"
#include "soporte/app_qt.h"

namespace velisto::prueba {

template <class T>
bool terminar(const QFuture<T>& f, int ms = 20000) {
    return esperar([&] { return f.isFinished(); }, ms);
}

// The message of the failure the finished future carries ("" when none;
// what() for failures that are not the application's typed errors).
template <class T>
QString mensajeDeFallo(QFuture<T> f) {
    try {
        f.waitForFinished();
    } catch (...) {
        return textoFallo(std::current_exception());
    }
    return {};
}

}  // namespace velisto::prueba
