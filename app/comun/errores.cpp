#include "comun/errores.h"

ErrorVelisto::ErrorVelisto(const QString& mensaje)
    : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje) {}

ErrorArchivo::ErrorArchivo(const QString& mensaje, const QString& ruta)
    : ErrorVelisto(mensaje), ruta_(ruta) {}

ErrorArchivo ErrorArchivo::de(const QString& ruta, const QString& motivo) {
    return ErrorArchivo(ruta + QStringLiteral(": ") + motivo, ruta);
}
