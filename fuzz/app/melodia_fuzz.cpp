// The reference melody reader, both ways: from the parsed value and straight
// from the bytes, which checks the pitch curve while parsing. Both must give
// the same melody, or the same error with the same message.
#include <cstdlib>
#include <optional>
#include <typeinfo>

#include "app/soporte_fuzz.h"
#include "comun/errores.h"
#include "paquete/melodia.h"

namespace {

struct Lectura {
    std::optional<Melodia> melodia;
    const std::type_info* tipo = nullptr;  // of the error, when there was one
    QString mensaje;
};

template <typename F>
Lectura leer(F&& f) {
    Lectura r;
    try {
        r.melodia = f();
    } catch (const ErrorVelisto& e) {
        r.tipo = &typeid(e);
        r.mensaje = e.mensaje();
    }
    return r;
}

bool iguales(const Melodia& a, const Melodia& b) {
    if (a.notas.size() != b.notas.size() || a.frases.size() != b.frases.size()) return false;
    for (std::size_t i = 0; i < a.notas.size(); ++i) {
        const NotaRef &x = a.notas[i], &y = b.notas[i];
        if (x.inicio != y.inicio || x.fin != y.fin || x.midi != y.midi ||
            x.confianza != y.confianza || x.dorada != y.dorada)
            return false;
    }
    for (std::size_t i = 0; i < a.frases.size(); ++i)
        if (a.frases[i].inicio != b.frases[i].inicio || a.frases[i].fin != b.frases[i].fin)
            return false;
    return a.lineaFrase == b.lineaFrase;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const QByteArray bytes = fuzz::bytes(datos, n);
    const QString origen = QStringLiteral("melodia.json");
    const Lectura valor = leer([&] { return Melodia::json(decodificarJson(bytes, origen)); });
    const Lectura directa = leer([&] { return Melodia::decodificar(bytes, origen); });
    const bool acuerdo =
        valor.melodia
            ? directa.melodia && iguales(*valor.melodia, *directa.melodia)
            : !directa.melodia && *valor.tipo == *directa.tipo && valor.mensaje == directa.mensaje;
    if (!acuerdo) std::abort();
    return 0;
}
