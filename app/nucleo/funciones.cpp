/*
 * Opens the core's library and looks up its exports by name, turning either failure into an
 * ErrorCargaNucleo that carries the library object's error text.
 */
#include "nucleo/funciones.h"

Funciones::Funciones(const QString& ruta) {
    biblioteca_.setFileName(ruta);
    if (!biblioteca_.load()) {
        throw ErrorCargaNucleo(biblioteca_.errorString().toStdString());
    }
}

QFunctionPointer Funciones::resolver(const char* nombre) {
    QFunctionPointer f = biblioteca_.resolve(nombre);
    if (!f) {
        throw ErrorCargaNucleo(std::string(nombre) + ": " +
                               biblioteca_.errorString().toStdString());
    }
    return f;
}
