/*
 * Feeds melody files as raw bytes to the decoder in two ways, reading a parsed value and reading
 * the bytes directly, and requires the same outcome from both. Small builders splice a curve, or
 * just its list of cents, into an otherwise valid file, so a case spells out only the part it is
 * about. A table runs each text through both readers and compares success, error type, message,
 * notes and phrases. A second test calls the public decoder on malformed input and checks that the
 * error starts with the path it was given.
 */
#include "paquete/melodia.h"

#include <gtest/gtest.h>

#include "soporte/lectura_melodia.h"

namespace {

using Lectura = velisto::prueba::LecturaMelodia;

// Both readers get the same file name, so a difference between their messages can only come from
// the reading itself.
Lectura desdeValor(const QByteArray& b) {
    return velisto::prueba::melodiaDesdeValor(b, QStringLiteral("m.json"));
}
Lectura directa(const QByteArray& b) {
    return velisto::prueba::melodiaDirecta(b, QStringLiteral("m.json"));
}

// The members that go with the curve, without the outer braces or a comma at either end, so a case
// can place them before or after a curve.
const QByteArray kResto = R"("afinacion_cents": 0, "notas": [
    {"inicio": 1, "fin": 1.5, "midi": 60.5, "dorada": true, "confianza": 1}],
    "frases": [{"inicio": 1, "fin": 2.5, "linea": 0}])";

// The curve goes in as plain text, unchecked, so repeated keys, wrong types and broken JSON reach
// the readers as written.
QByteArray conCurva(const QByteArray& curva) {
    return "{\"curva\": " + curva + ", " + kResto + "}";
}
// With "[1]" the curve becomes {"inicio": 0, "paso": 0.01, "cents": [1]}, followed by the members
// of kResto.
QByteArray conCents(const QByteArray& cents) {
    return conCurva(R"({"inicio": 0, "paso": 0.01, "cents": )" + cents + "}");
}

// Reading straight from the bytes skips the curve's values while parsing; it
// must still agree with reading the parsed value on every file, and name the
// first bad value of the curve as that does.
TEST(MelodiaTest, leerLosBytesDaLoMismoQueLeerElValor) {
    // A null error drops only the check of the exact text. The two readers must still agree on
    // whether there is a melody, on the type and on the message.
    struct Caso {
        const char* nombre;
        QByteArray bytes;
        const char* error;  // the message expected, or null for a melody
    };
    const QByteArray largo(20000, ' ');
    // 9223372036854775807 is the largest signed 64-bit integer and is accepted; one more is
    // refused at index 1, before the 1.5 at index 2 is reported. Indexes count direct elements
    // only, so in [1, [2.5, [3]], ...] the bad value is the inner array at index 1. When a key is
    // repeated the last one decides, even if an earlier one was bad.
    const Caso casos[] = {
        {"good curve", conCents("[6000, 0, -5, 9223372036854775807]"), nullptr},
        {"empty curve", conCents("[]"), nullptr},
        {"real in the curve", conCents("[1, 2, 3.0]"), "curva.cents[2]: an integer expected"},
        {"beyond 64 bits", conCents("[1, 9223372036854775808, 1.5]"),
         "curva.cents[1]: a 64-bit integer expected"},
        {"text, null and bool", conCents(R"([0, "1", null, true])"),
         "curva.cents[1]: an integer expected"},
        {"nested values count once", conCents(R"([[1, 2], {"a": 1}, 3])"),
         "curva.cents[0]: an integer expected"},
        {"inside nested values not looked at", conCents(R"([1, [2.5, [3]], {"b": [4]}, 5.5])"),
         "curva.cents[1]: an integer expected"},
        {"curve not an array", conCents(R"({"0": 1})"), "curva.cents: an array expected"},
        {"last cents wins, good",
         conCurva(R"({"cents": [1.5], "inicio": 0, "paso": 1, "cents": [2]})"), nullptr},
        {"last cents wins, bad",
         conCurva(R"({"cents": [2], "inicio": 0, "paso": 1, "cents": [0, 2.5]})"),
         "curva.cents[1]: an integer expected"},
        {"last cents wins, not an array",
         conCurva(R"({"cents": [2], "inicio": 0, "paso": 1, "cents": 3})"),
         "curva.cents: an array expected"},
        {"last curve wins, no cents",
         "{\"curva\": {\"inicio\": 0, \"paso\": 1, \"cents\": [1]}, " + kResto +
             R"(, "curva": {"inicio": 0, "paso": 1}})",
         "curva.cents: an array expected"},
        {"last curve wins, good",
         "{\"curva\": {\"inicio\": 0, \"paso\": 1, \"cents\": [1.5]}, " + kResto +
             R"(, "curva": {"inicio": 0, "paso": 1, "cents": [7]}})",
         nullptr},
        {"last curve not an object",
         "{\"curva\": {\"inicio\": 0, \"paso\": 1, \"cents\": [1]}, " + kResto +
             R"(, "curva": [1]})",
         "melodia.json.curva: an object expected"},
        {"other objects before the cents",
         conCurva(R"({"x": {"cents": [1]}, "y": [[1]], "inicio": 0, "paso": 1, "cents": [0.5]})"),
         "curva.cents[0]: an integer expected"},
        {"a curve elsewhere is not the curve",
         "{\"curva\": {\"inicio\": 0, \"paso\": 1, \"cents\": [1]}, \"extra\": {\"curva\": "
         "{\"cents\": [1.5]}}, " +
             kResto + "}",
         nullptr},
        {"a bad note comes before a bad curve",
         R"({"curva": {"inicio": 0, "paso": 1, "cents": [1.5]}, "afinacion_cents": 0,
             "notas": [{"inicio": 1}], "frases": []})",
         "notas[0].fin: a number expected"},
        {"curve steps checked before its values", conCurva(R"({"inicio": 0, "cents": [1.5]})"),
         "curva.paso: a number expected"},
        {"top level not an object", R"([{"curva": {"cents": [1.5]}}])",
         "melodia.json: an object expected"},
        {"top level a number", "5", "melodia.json: an object expected"},
        {"cut short inside the curve", R"({"curva": {"inicio": 0, "paso": 1, "cents": [1, 2,)",
         nullptr},
        {"number beyond a double in the curve", conCents("[1, 1e999]"), nullptr},
        {"trailing bytes", conCents("[1]") + " x", nullptr},
        {"blanks before and after", largo + conCents("[1]") + largo, nullptr},
        {"nested too deep", conCents(QByteArray(600, '[') + QByteArray(600, ']')), nullptr},
        {"bad UTF-8 in the curve", conCents("[\"\xC3\"]"), nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const Lectura v = desdeValor(c.bytes);
        const Lectura d = directa(c.bytes);
        // A failed ASSERT leaves the whole test, so the cases after it do not run. It must come
        // before the melodies are dereferenced below.
        ASSERT_EQ(v.melodia.has_value(), d.melodia.has_value()) << d.mensaje.toStdString();
        EXPECT_EQ(v.tipo, d.tipo);
        EXPECT_EQ(v.mensaje, d.mensaje);
        if (c.error) {
            EXPECT_EQ(d.mensaje, QString::fromUtf8(c.error));
        }
        // Looking at one side is enough, since the assertion above has settled that both have a
        // melody or neither does.
        if (v.melodia) {
            // Equal sizes come first because the loop indexes both lists with the bounds of one.
            ASSERT_EQ(v.melodia->notas.size(), d.melodia->notas.size());
            for (std::size_t i = 0; i < v.melodia->notas.size(); ++i) {
                EXPECT_EQ(v.melodia->notas[i].midi, d.melodia->notas[i].midi);
                EXPECT_EQ(v.melodia->notas[i].dorada, d.melodia->notas[i].dorada);
            }
            ASSERT_EQ(v.melodia->frases.size(), d.melodia->frases.size());
            EXPECT_EQ(v.melodia->lineaFrase, d.melodia->lineaFrase);
        }
    }
}

TEST(MelodiaTest, erroresDeFormatoNombranElOrigen) {
    // Three ways to fail in the JSON itself: text that ends early, a number too large for a
    // double, and arrays nested 600 deep.
    const QByteArray malos[] = {"{\"curva\": [1, 2,", conCents("[1e999]"),
                                conCents(QByteArray(600, '[') + QByteArray(600, ']'))};
    for (const QByteArray& b : malos) {
        try {
            (void)Melodia::decodificar(b, QStringLiteral("/x/melodia.json"));
            // Reached only if decoding did not throw. An exception of another type is not caught
            // here and fails the test through the framework.
            ADD_FAILURE() << b.toStdString();
        } catch (const ErrorFormato& e) {
            // Only the prefix is fixed; the rest of the text is left to the decoder.
            EXPECT_TRUE(e.mensaje().startsWith(QStringLiteral("/x/melodia.json: ")))
                << e.mensaje().toStdString();
        }
    }
}

}  // namespace
