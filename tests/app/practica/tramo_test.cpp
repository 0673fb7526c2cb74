/*
 * Checks how sung phrases are filtered, searched for their best window and merged across takes,
 * and how a run of off-pitch frames switches an aid on and a run of in-tune frames switches it
 * off. The first three work on plain results and are compared mostly by phrase start times. The
 * last keeps its state between calls, so its frames must be fed in time order and each check
 * depends on the ones before it.
 */
#include "practica/tramo.h"

#include <gtest/gtest.h>

#include "practica/salvavidas.h"
#include "practica/unir_tomas.h"

namespace {

// The parameters do not follow the field order: valor is stored third and puntos last, so that
// calls can give points alone.
ResultadoFrase frase(double inicio, double fin, int puntos = 0, double valor = 0) {
    return ResultadoFrase{inicio, fin, valor, 0, puntos};
}

std::vector<double> inicios(const std::vector<ResultadoFrase>& f) {
    std::vector<double> r;
    for (const auto& x : f) r.push_back(x.inicio);
    return r;
}

}  // namespace

TEST(SoloCantadas, GuardaLasFrasesDelTramoCantado) {
    Resultado r;
    r.total = 4321;
    r.afinacion = 0.5;
    r.registros[1].cuenta = 3;
    // Take from 40 s to 60 s: from 39 s on; ends up to 60.5 s.
    r.frases = {frase(38.9, 40), frase(39, 45), frase(50, 60.5), frase(55, 60.6)};
    // 38.9 starts too early and 60.6 ends too late. The phrases at exactly 39 and 60.5 stay, so
    // both limits are inclusive.
    const Resultado s = soloCantadas(r, 40, 60);
    EXPECT_EQ(inicios(s.frases), (std::vector<double>{39, 50}));
    EXPECT_EQ(s.total, 4321);  // not recomputed
    EXPECT_EQ(s.afinacion, 0.5);
    EXPECT_EQ(s.registros[1].cuenta, 3);
}

TEST(MejorTramo, Ventanas) {
    struct Caso {
        const char* nombre;
        std::vector<ResultadoFrase> frases;
        double desde, hasta, largo;
        double inicio, fin;
    };
    // A window opens 0.5 s before its first phrase, but not before desde, and closes after largo
    // or at hasta. Thus 10 - 0.5 + 24 = 33.5, while 1.5 + 30 is cut to 12. In the case won on
    // points, the window from 49.5 holds 10 + 5 against 10 for the earlier one.
    const Caso casos[] = {
        {"sin candidatas: el comienzo", {frase(100, 110, 50)}, 0, 20, 30, 0, 20},
        {"mezcla corta: 0.5 s antes de la primera frase",
         {frase(2, 5, 10), frase(6, 9, 10)},
         0,
         12,
         30,
         1.5,
         12},
        {"a velocidad 0.8: 24 s de canción", {frase(10, 12, 10)}, 0, 100, 24, 9.5, 33.5},
        {"empate: la primera", {frase(10, 12, 10), frase(50, 52, 10)}, 0, 100, 30, 9.5, 39.5},
        {"gana la de más puntos",
         {frase(10, 12, 10), frase(50, 52, 10), frase(60, 62, 5)},
         0,
         100,
         30,
         49.5,
         79.5},
        {"todo a cero: en la primera frase misma",
         {frase(10, 12), frase(20, 22)},
         0,
         100,
         30,
         10,
         40},
        {"no antes de desde", {frase(20.2, 22, 10)}, 20, 100, 30, 20, 50},
    };
    for (const Caso& c : casos) {
        const Tramo t = mejorTramo(c.frases, c.desde, c.hasta, c.largo);
        EXPECT_DOUBLE_EQ(t.inicio, c.inicio) << c.nombre;
        EXPECT_DOUBLE_EQ(t.fin, c.fin) << c.nombre;
    }
}

TEST(UnirTomas, FrasesEnOrdenYTotalesTopados) {
    Resultado a;
    a.total = 7000;
    a.afinacion = 0.7;
    a.ritmo = 0.2;
    a.notasLargas = 0.6;
    a.frases = {frase(30, 32), frase(34, 36)};
    a.registros[0].cuenta = 1;
    Resultado b;
    b.total = 4000;
    b.afinacion = 0.5;
    b.ritmo = 0.3;
    b.notasLargas = 0.1;
    b.frases = {frase(5, 8), frase(40, 42)};
    b.registros[0].cuenta = 9;
    // Scores add up and are then capped: 7000 + 4000 stops at 10000 and 0.7 + 0.5 at 1.0. The
    // phrase at 5 comes from the second take yet goes first, since the order is by start time.
    const Resultado u = unirTomas({a, b});
    EXPECT_EQ(u.total, 10000);
    EXPECT_DOUBLE_EQ(u.afinacion, 1.0);
    EXPECT_DOUBLE_EQ(u.ritmo, 0.5);
    EXPECT_DOUBLE_EQ(u.notasLargas, 0.7);
    EXPECT_EQ(inicios(u.frases), (std::vector<double>{5, 30, 34, 40}));
    EXPECT_EQ(u.registros[0].cuenta, 9);  // the last take's

    const Resultado vacio = unirTomas({});
    EXPECT_EQ(vacio.total, 0);
    EXPECT_TRUE(vacio.frases.empty());
}

namespace {

// Frames every 0.1 s from `desde` for `segundos`, all inside a note.
std::vector<Trama> tramas(double desde, double segundos, bool afinada) {
    std::vector<Trama> r;
    // Adding 0.5 rounds to the nearest frame; plain truncation could lose one when the product
    // falls just below a whole number, and the run lengths below depend on exact counts.
    const int n = static_cast<int>(segundos * 10 + 0.5);
    for (int i = 0; i < n; ++i) r.push_back(Trama{desde + i * 0.1, 60, true, afinada, 0});
    return r;
}

}  // namespace

TEST(Salvavidas, CorridasDePerdidaYAfinacion) {
    Salvavidas s;
    // 1.4 s off, one in-tune frame, 1.4 s off: every lost run is under 1.5 s.
    s.alimentar(tramas(0, 1.5, false));  // frames at 0.0 .. 1.4
    s.alimentar(tramas(1.5, 0.1, true));
    // The in-tune frame at 1.5 restarts the count, so this run goes from 1.6 to 3.0, only 1.4 s.
    EXPECT_FALSE(s.alimentar(tramas(1.6, 1.5, false)));
    // One more lost frame reaches 1.5 s.
    EXPECT_TRUE(s.alimentar(tramas(3.1, 0.1, false)));
    // 0.9 s in tune keeps it on; 1.0 s turns it off.
    EXPECT_TRUE(s.alimentar(tramas(4, 1.0, true)));  // 4.0 .. 4.9
    EXPECT_FALSE(s.alimentar(tramas(5, 0.1, true)));

    // Between notes: never on, however long.
    Salvavidas entre;
    std::vector<Trama> silencio;
    // These frames belong to no note, so 9.9 s of them must not open a lost run; -1 in
    // perdidoDesde means none is open.
    for (int i = 0; i < 100; ++i) silencio.push_back(Trama{i * 0.1, 0, false, false, -1});
    EXPECT_FALSE(entre.alimentar(silencio));
    EXPECT_EQ(entre.perdidoDesde, -1);

    // The aid was off by now; this run turns it on so that reiniciar has something to clear.
    s.alimentar(tramas(10, 2, false));
    ASSERT_TRUE(s.activo);
    s.reiniciar();
    EXPECT_FALSE(s.activo);
    EXPECT_EQ(s.perdidoDesde, -1);
    EXPECT_EQ(s.afinadoDesde, -1);
}
