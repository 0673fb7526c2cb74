// A failure of the local processing service: a start that did not succeed,
// a request the service refused (its own text) or an answer that cannot be
// used. The message is what the job card shows after "Error: ".
#pragma once

#include <exception>

#include "comun/errores.h"

class ErrorProcesado : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};

// A failure's text form: a typed error's message, else what() as UTF-8.
inline QString textoFallo(const std::exception_ptr& fallo) {
    try {
        std::rethrow_exception(fallo);
    } catch (const ErrorVelisto& e) {
        return e.mensaje();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}
