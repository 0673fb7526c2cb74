// A reference melody read both ways, from the parsed value and straight from
// the bytes, so that the two can be held to the same answer: the melody, or
// the error's type and message.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <typeinfo>

#include "comun/archivo_json.h"
#include "comun/errores.h"
#include "paquete/melodia.h"

namespace velisto::prueba {

struct LecturaMelodia {
    std::optional<Melodia> melodia;
    std::string tipo;  // of the error, when there was one
    QString mensaje;
};

template <typename F>
LecturaMelodia leerMelodiaCon(F&& f) {
    LecturaMelodia r;
    try {
        r.melodia = f();
    } catch (const ErrorVelisto& e) {
        r.tipo = typeid(e).name();
        r.mensaje = e.mensaje();
    }
    return r;
}

inline LecturaMelodia melodiaDesdeValor(const QByteArray& b, const QString& origen) {
    return leerMelodiaCon([&] { return Melodia::json(decodificarJson(b, origen)); });
}

inline LecturaMelodia melodiaDirecta(const QByteArray& b, const QString& origen) {
    return leerMelodiaCon([&] { return Melodia::decodificar(b, origen); });
}

}  // namespace velisto::prueba
