#include "paquete/melodia.h"

#include "paquete/lectura_json.h"

Melodia Melodia::json(const Json& o) {
    const QString donde = QStringLiteral("melodia.json");
    lectura::objeto(o, donde);
    const Json& curva = lectura::miembroObjeto(o, "curva", donde);
    lectura::numero(o, "afinacion_cents", donde);

    Melodia m;
    const Json& notas = lectura::miembroArreglo(o, "notas", donde);
    for (std::size_t i = 0; i < notas.size(); ++i) {
        const QString d = QStringLiteral("notas[%1]").arg(i);
        const Json& n = lectura::objeto(notas[i], d);
        NotaRef r;
        r.inicio = lectura::numero(n, "inicio", d);
        r.fin = lectura::numero(n, "fin", d);
        r.midi = lectura::numero(n, "midi", d);
        r.dorada = lectura::verdadero(n, "dorada");
        r.confianza = lectura::numero(n, "confianza", d);
        m.notas.push_back(r);
    }
    const Json& frases = lectura::miembroArreglo(o, "frases", donde);
    for (std::size_t i = 0; i < frases.size(); ++i) {
        const QString d = QStringLiteral("frases[%1]").arg(i);
        const Json& f = lectura::objeto(frases[i], d);
        m.frases.push_back(FraseRef{lectura::numero(f, "inicio", d), lectura::numero(f, "fin", d)});
    }
    for (std::size_t i = 0; i < frases.size(); ++i) {
        auto it = frases[i].find("linea");
        if (it == frases[i].end() || it->is_null())
            m.lineaFrase.emplace_back(std::nullopt);
        else
            m.lineaFrase.emplace_back(
                lectura::entero(*it, QStringLiteral("frases[%1].linea").arg(i)));
    }
    lectura::numero(curva, "inicio", QStringLiteral("curva"));
    lectura::numero(curva, "paso", QStringLiteral("curva"));
    const Json& cents = lectura::miembroArreglo(curva, "cents", QStringLiteral("curva"));
    // A three-minute curve has 18000 values: the place of a fault is written
    // out only for a value that is not a plain integer.
    for (std::size_t i = 0; i < cents.size(); ++i)
        if (!cents[i].is_number_integer() || cents[i].is_number_unsigned())
            lectura::entero(cents[i], QStringLiteral("curva.cents[%1]").arg(i));
    return m;
}
