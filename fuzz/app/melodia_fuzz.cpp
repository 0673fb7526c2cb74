// The reference melody reader, both ways: from the parsed value and straight
// from the bytes, which checks the pitch curve while parsing. Both must give
// the same melody, or the same error with the same message.
#include <cstdlib>

#include "app/soporte_fuzz.h"
#include "paquete/melodia.h"
#include "soporte/lectura_melodia.h"

namespace {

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
    const auto valor = velisto::prueba::melodiaDesdeValor(bytes, origen);
    const auto directa = velisto::prueba::melodiaDirecta(bytes, origen);
    const bool acuerdo =
        valor.melodia
            ? directa.melodia && iguales(*valor.melodia, *directa.melodia)
            : !directa.melodia && valor.tipo == directa.tipo && valor.mensaje == directa.mensaje;
    if (!acuerdo) std::abort();
    return 0;
}
