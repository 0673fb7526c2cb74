// The lyrics editor's model: nudges, start here, the correction rule, the
// current line and the leave question's branches.
#include <gtest/gtest.h>

#include <cmath>

#include "comun/errores.h"
#include "pantallas/editor_letra/edicion_letra.h"

namespace {

// Builds one word from UTF-8 text; leaving out `notas` gives a word without notes.
Palabra palabra(double a, double b, const char* t, std::vector<std::int64_t> notas = {}) {
    Palabra p;
    p.inicio = a;
    p.fin = b;
    p.palabra = QString::fromUtf8(t);
    p.notas = std::move(notas);
    return p;
}

// Two lines with a gap: 0.4 to 2.2 and 3.0 to 5.0. The words of each line are contiguous and fill
// it exactly, and only the first line's words carry notes, so a test can tell whether an edit kept
// or dropped them.
Letra letra() {
    Letra l;
    l.idioma = QStringLiteral("es");
    Linea a;
    a.inicio = 0.4;
    a.fin = 2.2;
    a.texto = QStringLiteral("uno dos tres");
    a.palabras = {palabra(0.4, 1.0, "uno", {1}), palabra(1.0, 1.6, "dos", {2, 3}),
                  palabra(1.6, 2.2, "tres", {4})};
    Linea b;
    b.inicio = 3.0;
    b.fin = 5.0;
    b.texto = QStringLiteral("cuatro cinco");
    b.palabras = {palabra(3.0, 4.0, "cuatro"), palabra(4.0, 5.0, "cinco")};
    l.lineas = {a, b};
    return l;
}

TEST(EdicionLetra, DiezPasosAntesMuevenLineaYPalabrasUnSegundo) {
    EdicionLetra e(letra());
    // Ten steps of 0.1 s take the start from 3.0 to 2.0. That is before the first line's end at
    // 2.2, which is allowed: only the neighbours' starts limit a move, not their ends.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(e.mover(1, -EdicionLetra::kPaso));
    const Linea& l = e.linea(1);
    EXPECT_NEAR(l.inicio, 2.0, 1e-9);
    EXPECT_NEAR(l.fin, 4.0, 1e-9);
    EXPECT_NEAR(l.palabras[1].inicio, 3.0, 1e-9);
    EXPECT_NEAR(l.palabras[1].fin, 4.0, 1e-9);
    // Marks exist at two levels: `editada` on the line that was touched and `editado` on the whole
    // lyrics. cambios() is separate and tells whether anything is unsaved, so guardada() clears it
    // and leaves the marks.
    EXPECT_TRUE(l.editada);
    EXPECT_FALSE(e.linea(0).editada);
    EXPECT_TRUE(e.letra().editado);
    EXPECT_TRUE(e.cambios());
    e.guardada();
    EXPECT_FALSE(e.cambios());
    EXPECT_TRUE(e.linea(1).editada);  // the mark is part of the saved lyrics
}

// A line that fell before 0 showed as 0:00, and one moved before the line
// above it was never the current line when singing: a start stays at or
// above 0 and between its neighbours' starts, and the arrows stop there
// with the words keeping their distances.
TEST(EdicionLetra, UnInicioNoBajaDeCeroNiAdelantaASusVecinas) {
    struct Caso {
        const char* nombre;
        int linea;
        double paso;
        int pulsaciones;
        double inicio;             // where the start ends
        bool adelantar, retrasar;  // the arrows still move it then
    };
    // Unbounded, the presses would give 0.4 - 1.2 = -0.8, 3.0 - 5.0 = -2.0 and 0.4 + 5.0 = 5.4, so
    // the first three cases end at a bound: 0, the start above (0.4) and the start below (3.0).
    // The last has no bound and reaches 3.0 + 5.0 = 8.0.
    const Caso casos[] = {
        {"twelve presses earlier stop at 0", 0, -EdicionLetra::kPaso, 12, 0.0, false, true},
        {"fifty earlier stop at the start above", 1, -EdicionLetra::kPaso, 50, 0.4, false, true},
        {"fifty later stop at the start below", 0, EdicionLetra::kPaso, 50, 3.0, true, false},
        {"the last line has no start below it", 1, EdicionLetra::kPaso, 50, 8.0, true, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EdicionLetra e(letra());
        // A copy, not a reference, because the moves below change the line inside `e`.
        const Linea antes = e.linea(c.linea);
        for (int i = 0; i < c.pulsaciones; ++i) e.mover(c.linea, c.paso);
        const Linea& l = e.linea(c.linea);
        EXPECT_NEAR(l.inicio, c.inicio, 1e-9);
        // The distance really moved, which is less than presses times step once a bound is met. In
        // the first case it is -0.4, so the end goes from 2.2 to 1.8 and the words shift by the
        // same amount.
        const double d = l.inicio - antes.inicio;
        EXPECT_NEAR(l.fin, antes.fin + d, 1e-9);
        for (size_t k = 0; k < l.palabras.size(); ++k)
            EXPECT_NEAR(l.palabras[k].inicio, antes.palabras[k].inicio + d, 1e-9);
        EXPECT_EQ(e.puedeAdelantar(c.linea), c.adelantar);
        EXPECT_EQ(e.puedeRetrasar(c.linea), c.retrasar);
    }

    // At the bound a press changes and marks nothing.
    Letra cero = letra();
    // The start is put on the bound directly, so the first press already has no room and the exact
    // comparison with 0.0 holds.
    cero.lineas[0].inicio = 0.0;
    EdicionLetra e(cero);
    EXPECT_FALSE(e.puedeAdelantar(0));
    EXPECT_FALSE(e.mover(0, -EdicionLetra::kPaso));
    EXPECT_EQ(e.linea(0).inicio, 0.0);
    EXPECT_FALSE(e.linea(0).editada);
    EXPECT_FALSE(e.cambios());

    // "Start here" past a neighbour stops at its start, too.
    e.empezarAqui(0, 4.5);
    EXPECT_DOUBLE_EQ(e.linea(0).inicio, 3.0);
    // The first line now starts at 3.0, so that is the lower bound for the second, which is
    // already there. The request for -2.0 therefore moves nothing and leaves the line unmarked.
    e.empezarAqui(1, -2.0);
    EXPECT_DOUBLE_EQ(e.linea(1).inicio, 3.0);
    EXPECT_FALSE(e.linea(1).editada);

    // Lines already out of order in the file move only towards order.
    Letra desorden = letra();
    // The second line now starts at 0.2, before the first at 0.4. Moving the second earlier or the
    // first later would widen the disorder, so both are refused. Moving the second later is
    // accepted one step at a time, 0.2 to 0.3, even though it is still out of order after that.
    desorden.lineas[1].inicio = 0.2;
    EdicionLetra f(desorden);
    EXPECT_FALSE(f.mover(1, -EdicionLetra::kPaso));
    EXPECT_FALSE(f.mover(0, EdicionLetra::kPaso));
    EXPECT_TRUE(f.mover(1, EdicionLetra::kPaso));
    EXPECT_NEAR(f.linea(1).inicio, 0.3, 1e-9);
}

TEST(EdicionLetra, EmpiezaAquiPoneElInicioEnLaPosicionYConservaLasDistancias) {
    EdicionLetra e(letra());
    // The shift is 7.25 - 3.0 = 4.25, applied to the end (5.0 to 9.25) and to each word. Being the
    // last line, it has no upper bound to stop it.
    e.empezarAqui(1, 7.25);
    const Linea& l = e.linea(1);
    EXPECT_DOUBLE_EQ(l.inicio, 7.25);
    EXPECT_NEAR(l.fin, 9.25, 1e-9);
    EXPECT_NEAR(l.palabras[0].inicio, 7.25, 1e-9);
    EXPECT_NEAR(l.palabras[1].inicio, 8.25, 1e-9);
    EXPECT_NEAR(l.palabras[1].fin, 9.25, 1e-9);
    EXPECT_EQ(e.linea(0).texto, QStringLiteral("uno dos tres"));
}

TEST(EdicionLetra, EscucharDesdeUnSegundoAntesSinBajarDeCero) {
    Linea l;
    // One second is subtracted and the result is held at 0: 2.5 gives 1.5, while 0.4 would give
    // -0.6 and becomes 0. A negative start gives 0 as well.
    for (auto [inicio, esperado] : {std::pair{0.4, 0.0}, {1.0, 0.0}, {2.5, 1.5}, {-3.0, 0.0}}) {
        l.inicio = inicio;
        EXPECT_DOUBLE_EQ(EdicionLetra::inicioEscucha(l), esperado) << inicio;
    }
}

TEST(EdicionLetra, LineaActualEsLaPrimeraQueContieneLaPosicion) {
    Letra l = letra();
    // With the overlap, 2.1 lies in both lines and the earlier one wins; at 2.2 the first has
    // ended, so the second takes over.
    l.lineas[1].inicio = 2.0;  // overlaps the first line from 2.0 to 2.2
    EdicionLetra e(l);
    EXPECT_EQ(e.lineaActual(0.0), std::nullopt);
    EXPECT_EQ(e.lineaActual(0.4), 0);
    EXPECT_EQ(e.lineaActual(2.1), 0);
    EXPECT_EQ(e.lineaActual(2.2), 1);  // a line's end is not inside it
    EXPECT_EQ(e.lineaActual(5.0), std::nullopt);
    // Comparisons with NaN are false, so no line may count as containing it.
    EXPECT_EQ(e.lineaActual(std::nan("")), std::nullopt);
}

// The correction dialog's answer, case by case: what the line's words become.
TEST(EdicionLetra, ReglaDeRecorte) {
    // A word as it should be after the correction; `notas` is empty where the old notes can no
    // longer be matched to the new words.
    struct Esperada {
        const char* palabra;
        double inicio, fin;
        std::vector<std::int64_t> notas;
    };
    // `devuelto` is what the dialog gives back, with nullopt for a dismissal. `palabras` is left
    // empty in the cases that change nothing, since the loop does not read it for them.
    struct Caso {
        const char* nombre;
        std::optional<QString> devuelto;
        bool cambia;
        const char* texto;
        std::vector<Esperada> palabras;
    };
    // The line spans 0.4 to 2.2, which is 1.8 s. "hola tal" has 4 + 3 = 7 letters without the
    // blank, so "hola" ends at 0.4 + 1.8 * 4 / 7, about 1.43, and "tal" takes the rest. Only a
    // change in the number of words leads to this sharing; with the same count, word k keeps the
    // times and notes of old word k.
    const Caso casos[] = {
        {"same count keeps times and notes",
         QStringLiteral("un deux trois"),
         true,
         "un deux trois",
         {{"un", 0.4, 1.0, {1}}, {"deux", 1.0, 1.6, {2, 3}}, {"trois", 1.6, 2.2, {4}}}},
        {"runs of blanks are one separator",
         QStringLiteral("  one\t two   three \n"),
         true,
         "one two three",
         {{"one", 0.4, 1.0, {1}}, {"two", 1.0, 1.6, {2, 3}}, {"three", 1.6, 2.2, {4}}}},
        {"another count shares the span by length",
         QStringLiteral("hola tal"),
         true,
         "hola tal",
         {{"hola", 0.4, 0.4 + 1.8 * 4 / 7, {}}, {"tal", 0.4 + 1.8 * 4 / 7, 2.2, {}}}},
        // U+1D11E is two UTF-16 code units: "ñandú" 5 against 2.
        {"lengths in UTF-16 code units",
         QString::fromUtf8("ñandú \xF0\x9D\x84\x9E"),
         true,
         "ñandú \xF0\x9D\x84\x9E",
         {{"ñandú", 0.4, 0.4 + 1.8 * 5 / 7, {}}, {"\xF0\x9D\x84\x9E", 0.4 + 1.8 * 5 / 7, 2.2, {}}}},
        {"blanks only change nothing", QStringLiteral("   \t "), false, "uno dos tres", {}},
        {"the same text changes nothing",
         QStringLiteral(" uno dos tres "),
         false,
         "uno dos tres",
         {}},
        {"a dismissed dialog changes nothing", std::nullopt, false, "uno dos tres", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EdicionLetra e(letra());
        EXPECT_EQ(e.corregir(0, c.devuelto), c.cambia);
        const Linea& l = e.linea(0);
        EXPECT_EQ(l.texto, QString::fromUtf8(c.texto));
        EXPECT_EQ(l.editada, c.cambia);
        EXPECT_EQ(e.cambios(), c.cambia);
        // The three original words must still be there; their number is the check, as these cases
        // list no expected words.
        if (!c.cambia) {
            EXPECT_EQ(l.palabras.size(), 3u);
            continue;
        }
        // Stops the test on a different count, because the loop below indexes both lists together.
        ASSERT_EQ(l.palabras.size(), c.palabras.size());
        for (size_t i = 0; i < c.palabras.size(); ++i) {
            EXPECT_EQ(l.palabras[i].palabra, QString::fromUtf8(c.palabras[i].palabra));
            EXPECT_NEAR(l.palabras[i].inicio, c.palabras[i].inicio, 1e-9);
            EXPECT_NEAR(l.palabras[i].fin, c.palabras[i].fin, 1e-9);
            EXPECT_EQ(l.palabras[i].notas, c.palabras[i].notas);
        }
    }
}

TEST(EdicionLetra, RamasDeLaPreguntaAlSalir) {
    // `falla` makes the save throw, `sale` is whether the editor may be left, and `guardados` is
    // how many times the save was attempted.
    struct Caso {
        RespuestaSalida respuesta;
        bool falla;
        bool sale;
        int guardados;
    } casos[] = {
        {RespuestaSalida::ninguna, false, false, 0},
        {RespuestaSalida::descartar, false, true, 0},
        {RespuestaSalida::guardar, false, true, 1},
        // A failed save keeps the editor and its edits.
        {RespuestaSalida::guardar, true, false, 1},
    };
    for (const Caso& c : casos) {
        int guardados = 0;
        QString fallo;
        // resolverSalida runs the save only for `guardar`. An ErrorArchivo thrown by it does not
        // escape: it turns into false plus the message in `fallo`.
        const bool sale = resolverSalida(
            c.respuesta,
            [&] {
                // Counted before the throw, so a failed save also counts as one attempt.
                ++guardados;
                if (c.falla)
                    throw ErrorArchivo(QStringLiteral("disco lleno"), QStringLiteral("/x"));
            },
            &fallo);
        EXPECT_EQ(sale, c.sale);
        EXPECT_EQ(guardados, c.guardados);
        // Without a failure the message stays empty, which lets a caller tell "stay, the dialog
        // was dismissed" from "stay, the save failed".
        EXPECT_EQ(fallo, c.falla ? QStringLiteral("disco lleno") : QString());
    }
}

}  // namespace
