/*
 * Builds the typed errors and turns a caught failure into the text to show.
 */
#include "comun/errores.h"

ErrorVelisto::ErrorVelisto(const QString& mensaje)
    : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje) {}

QString textoFallo(const std::exception& fallo) {
    // Takes the stored QString directly, with no conversion back from UTF-8.
    if (const auto* v = dynamic_cast<const ErrorVelisto*>(&fallo)) return v->mensaje();
    return QString::fromUtf8(fallo.what());
}

QString textoFallo(const std::exception_ptr& fallo) {
    try {
        // The pointer must hold an exception; rethrowing a null one is undefined.
        std::rethrow_exception(fallo);
    } catch (const std::exception& e) {
        return textoFallo(e);
    } catch (...) {
        return QStringLiteral("?");
    }
}

ErrorArchivo::ErrorArchivo(const QString& mensaje, const QString& ruta)
    : ErrorVelisto(mensaje), ruta_(ruta) {}

// Path "/a/b" and reason "denied" give "/a/b: denied".
ErrorArchivo ErrorArchivo::de(const QString& ruta, const QString& motivo) {
    return ErrorArchivo(ruta + QStringLiteral(": ") + motivo, ruta);
}
