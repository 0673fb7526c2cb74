// The take scorer on frames made by hand: the worked cases, hand-computed
// results and a brute-force check of the phrase assignment.
#include "analisis/puntuador.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using vn::FraseRef;
using vn::NotaRef;
using vn::Puntuador;
using vn::TramaTono;

namespace {

// By default a note is not golden and has full confidence, so a test names only the property it is
// about. Times are song seconds and midi may be fractional, as in 60.3.
NotaRef nota(double inicio, double fin, float midi, bool dorada = false, float confianza = 1.0f) {
    return NotaRef{inicio, fin, midi, dorada, confianza};
}

// Feeds one frame every 10 ms from `desde` to `hasta` (song seconds, frame i
// at i / 100 exactly); `canto(t)` gives the sung MIDI pitch or 0 for none.
void cantar(Puntuador& p, double desde, double hasta, const std::function<float(double)>& canto) {
    // Counting in whole hundredths keeps the times free of accumulated error, and the end is
    // exclusive. A take sung as 0..5 and then 5..12 therefore gets frames 0 to 499 and 500 to
    // 1199, with none repeated or lost.
    for (long i = std::lround(desde * 100); i < std::lround(hasta * 100); ++i) {
        TramaTono t;
        t.tiempo = i / 100.0;
        t.midi = canto(t.tiempo);
        t.sonora = t.midi > 0.0f;
        // A negative or NaN pitch from canto also lands here and becomes an ordinary unvoiced
        // frame with midi 0.
        if (!t.sonora) t.midi = 0.0f;
        p.puntuar_trama(t);
    }
}

// Sings every kept note exactly, from 40 ms before its start, silent between.
float perfecto(const Puntuador& p, double t) {
    // The first matching note wins, so the 40 ms lead-in is heard only where the previous note has
    // already ended. The transposition is added because the scorer expects the shifted pitch, not
    // the written one.
    for (const auto& n : p.notas())
        if (t >= n.inicio - 0.04 && t < n.fin) return n.midi + p.transposicion();
    return 0.0f;
}

// Twelve notes with 0.25 s gaps, the first at 0.5 s and the last ending at 11.5 s, so singing from
// 0 to 12 covers them all. Note 5 is golden, and each group of four closes with a 1.4 s note,
// which gives every phrase of four exactly one long note.
std::vector<NotaRef> melodia() {
    std::vector<NotaRef> notas;
    double t = 0.5;
    const float alturas[] = {60, 62, 64, 65, 67, 69, 71, 72, 67, 64, 60, 55};
    for (int i = 0; i < 12; ++i) {
        const double largo = i % 4 == 3 ? 1.4 : 0.45;  // every fourth note is long
        notas.push_back(nota(t, t + largo, alturas[i], i == 5));
        t += largo + 0.25;
    }
    return notas;
}

// The number of notes must be a multiple of 4, because n[i + 3] is read without a check. With
// melodia() the first phrase runs from 0.4 to 4.05 and the second starts at 4.15, so the phrases
// never overlap.
std::vector<FraseRef> frasesDe4(const std::vector<NotaRef>& n) {
    std::vector<FraseRef> f;
    for (size_t i = 0; i < n.size(); i += 4) f.push_back({n[i].inicio - 0.1, n[i + 3].fin + 0.05});
    return f;
}

}  // namespace

// The worked cases: each builds a scorer, sings and checks what the Part's
// behaviour promises.
TEST(Puntuador, CasosTrabajados) {
    // The checks live in void lambdas, as ASSERT_* requires. A failed ASSERT_* leaves only its own
    // lambda, so the cases after it still run.
    struct Caso {
        const char* nombre;
        std::function<void()> probar;
    };
    const Caso casos[] = {
        {"sin notas: todo a cero",
         [] {
             Puntuador p({}, {}, 1, 0.0f);
             TramaTono t;
             t.tiempo = 1.0;
             t.midi = 60;
             t.sonora = true;
             EXPECT_EQ(p.puntuar_trama(t).nota, -1);
             const auto r = p.resultado();
             EXPECT_EQ(r.total, 0);
             EXPECT_EQ(r.afinacion, 0.0);
             EXPECT_EQ(r.ritmo, 0.0);
             EXPECT_EQ(r.notas_largas, 0.0);
             EXPECT_TRUE(r.frases.empty());
             // With no notes the lowest and highest pitch keep their starting values of 1e9 and
             // -1e9, so the width of a third is negative, about -6.7e8. The test pins these limits
             // as they come out; only the counts of 0 tell that the registers are empty.
             const float w = (-1e9f - 1e9f) / 3.0f;
             EXPECT_EQ(r.registros[0].midi_min, 1e9f);
             EXPECT_EQ(r.registros[0].midi_max, 1e9f + w);
             EXPECT_EQ(r.registros[2].midi_max, -1e9f);
             for (const auto& g : r.registros) EXPECT_EQ(g.cuenta, 0);
         }},
        {"notas dudosas, cortas o no finitas se descartan",
         [] {
             // Each rejected note breaks one rule: confidence 0.49, a length of 40 ms, then a
             // start, end, pitch or confidence that is not finite. Only the note at 2..3 s passes
             // them all.
             Puntuador p(
                 {nota(0, 1, 60, false, 0.49f), nota(1, 1.04, 60), nota(2, 3, 62), nota(NAN, 4, 60),
                  nota(4, INFINITY, 60), nota(5, 6, NAN), nota(6, 7, 60, false, NAN)},
                 {}, 1, 0.0f);
             ASSERT_EQ(p.notas().size(), 1u);
             EXPECT_EQ(p.notas()[0].midi, 62.0f);
         }},
        {"notas sin frases: una frase de la primera a la ultima",
         [] {
             // The notes are given out of order on purpose: the phrase must run from the earliest
             // start, 1, to the latest end, 5.5, whatever the order of the input.
             Puntuador p({nota(3, 4, 60), nota(1, 2, 62), nota(5, 5.5, 64)}, {}, 1, 0.0f);
             ASSERT_EQ(p.frases().size(), 1u);
             EXPECT_EQ(p.frases()[0].inicio, 1.0);
             EXPECT_EQ(p.frases()[0].fin, 5.5);
             EXPECT_EQ(p.resultado().frases.size(), 1u);
         }},
        {"una octava arriba esta afinada; 610 cents se pliegan a -590",
         [] {
             // Differences are folded by whole octaves to the nearest one. 72 against 60 is 1200
             // cents and folds to 0, while 66.1 is 610 cents, past half an octave, and becomes 610
             // - 1200 = -590.
             Puntuador p({nota(0, 10, 60)}, {}, 2, 0.0f);
             TramaTono t;
             t.tiempo = 1;
             t.sonora = true;
             t.midi = 72;
             auto v = p.puntuar_trama(t);
             EXPECT_TRUE(v.afinada);
             EXPECT_EQ(v.cents, 0.0f);
             t.midi = 66.1f;
             v = p.puntuar_trama(t);
             EXPECT_NEAR(v.cents, -590.0f, 0.01f);
             EXPECT_FALSE(v.afinada);
         }},
        {"la transposicion mueve la nota esperada",
         [] {
             // The expected pitch is 60 - 2 = 58, so singing 58.2 is 20 cents sharp.
             Puntuador p({nota(0, 10, 60)}, {}, 2, -2.0f);
             TramaTono t;
             t.tiempo = 1;
             t.sonora = true;
             t.midi = 58.2f;
             EXPECT_NEAR(p.puntuar_trama(t).cents, 20.0f, 0.01f);
         }},
        {"una trama en el fin no cae en la nota; en el inicio si",
         [] {
             // A note covers its start but not its end. These frames carry no pitch, which shows
             // that the note is found by time alone, even for an unvoiced frame.
             Puntuador p({nota(1, 2, 60), nota(3, 4, 60)}, {}, 1, 0.0f);
             TramaTono t;
             t.tiempo = 2.0;
             EXPECT_EQ(p.puntuar_trama(t).nota, -1);
             t.tiempo = 3.0;
             EXPECT_EQ(p.puntuar_trama(t).nota, 1);
             t.tiempo = 0.999;
             EXPECT_EQ(p.puntuar_trama(t).nota, -1);
         }},
        {"una nota ligada a la anterior no tiene ataque propio",
         [] {
             // Only the second note is tied: it follows after 0.02 s and is 0.3 semitones away.
             // The third is as close in time but 0.7 semitones away, and the fourth repeats the
             // pitch after a 0.2 s gap, so both need an onset of their own.
             Puntuador p(
                 {nota(0, 1, 60), nota(1.02, 2, 60.3f), nota(2.02, 3, 61), nota(3.2, 4, 61)}, {}, 1,
                 0.0f);
             EXPECT_EQ(p.ataque(), (std::vector<bool>{true, false, true, true}));
         }},
        {"canto perfecto: 10000 y cinco estrellas en cada frase",
         [] {
             for (int dificultad : {0, 1, 2}) {
                 const auto notas = melodia();
                 Puntuador p(notas, frasesDe4(notas), dificultad, 0.0f);
                 cantar(p, 0, 12, [&](double t) { return perfecto(p, t); });
                 const auto r = p.resultado();
                 EXPECT_EQ(r.total, 10000) << dificultad;
                 EXPECT_DOUBLE_EQ(r.afinacion, 1.0);
                 EXPECT_DOUBLE_EQ(r.ritmo, 1.0);
                 EXPECT_DOUBLE_EQ(r.notas_largas, 1.0);
                 ASSERT_EQ(r.frases.size(), 3u);
                 int suma = 0;
                 for (const auto& f : r.frases) {
                     EXPECT_EQ(f.estrellas, 5);
                     suma += f.puntos;
                 }
                 // The points of each phrase are rounded on their own, so three phrases may miss
                 // the total by a point or two.
                 EXPECT_NEAR(suma, 10000, 2);
             }
         }},
        {"sin notas largas, notas_largas vale la afinacion",
         [] {
             Puntuador p({nota(0, 0.5, 60), nota(1, 1.5, 62)}, {}, 1, 0.0f);
             // Singing only half of the first note leaves a partial pitch score, and the check
             // that it is above 0 keeps the equality from passing as 0 == 0.
             cantar(p, 0, 0.25, [](double) { return 60.0f; });
             const auto r = p.resultado();
             EXPECT_GT(r.afinacion, 0.0);
             EXPECT_EQ(r.notas_largas, r.afinacion);
         }},
        {"parar a medias da menos que la toma entera",
         [] {
             const auto notas = melodia();
             Puntuador p(notas, frasesDe4(notas), 1, 0.0f);
             cantar(p, 0, 5, [&](double t) { return perfecto(p, t); });
             // Asking for the result in mid-take must not disturb the state, since the same scorer
             // goes on to reach 10000. The notes still to come count as missed, which holds the
             // half take below 6000.
             const int mitad = p.resultado().total;
             cantar(p, 5, 12, [&](double t) { return perfecto(p, t); });
             EXPECT_LT(mitad, 6000);
             EXPECT_EQ(p.resultado().total, 10000);
             p.reiniciar();
             EXPECT_EQ(p.resultado().total, 0);
         }},
        {"un ataque temprano fuera de toda nota cuenta; dentro de otra nota no",
         [] {
             Puntuador p({nota(0, 1, 60), nota(1.2, 2, 64)}, {}, 1, 0.0f);
             TramaTono t;
             t.sonora = true;
             t.midi = 64;
             t.tiempo = 0.95;  // inside note 0, early for note 1: not its onset
             p.puntuar_trama(t);
             // A negative ataque_t means that no onset has been recorded yet.
             EXPECT_LT(p.estado()[1].ataque_t, 0.0);
             t.tiempo = 1.1;  // in the gap: accepted
             p.puntuar_trama(t);
             EXPECT_DOUBLE_EQ(p.estado()[1].ataque_t, 1.1);
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        c.probar();
    }
}

// Computed by hand: note A 0..1.1 s (MIDI 60) sung exactly, golden note B
// 1.2..1.7 s (MIDI 62) sung 80 cents sharp, medium difficulty.
//   pitch   = (1 * 1.1 + 0 * 0.5 * 2) / 2.1          = 0.523809...
//   rhythm  = (1 * 1 + 0 * 2) / 3 (B's onset is 80 c off > 50) = 1/3
//   long    = A only (1.1 s > 1 s), steady and voiced  = 1
//   value   = 0.6 * 0.5238 + 0.25 / 3 + 0.15 = 0.547619 -> 2 stars, 5476 points
TEST(Puntuador, ResultadoCalculadoAMano) {
    Puntuador p({nota(0, 1.1, 60), nota(1.2, 1.7, 62, true)}, {{0, 2}}, 1, 0.0f);
    // At 100 frames per second A gets the 110 frames 0 to 109 and B the 50 frames 120 to 169,
    // which are the counts expected of the registers below.
    cantar(p, 0, 2, [](double t) { return t < 1.1 ? 60.0f : t >= 1.2 && t < 1.7 ? 62.8f : 0.0f; });
    const auto r = p.resultado();
    EXPECT_NEAR(r.afinacion, 1.1 / 2.1, 1e-12);
    EXPECT_NEAR(r.ritmo, 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(r.notas_largas, 1.0, 1e-12);
    EXPECT_EQ(r.total, 5476);
    ASSERT_EQ(r.frases.size(), 1u);
    EXPECT_NEAR(r.frases[0].valor, 0.6 * 1.1 / 2.1 + 0.25 / 3 + 0.15, 1e-12);
    EXPECT_EQ(r.frases[0].estrellas, 2);
    EXPECT_EQ(r.frases[0].puntos, 5476);
    // Registers: lo 60, hi 62, w 2/3: A in the lowest, B in the highest third.
    EXPECT_EQ(r.registros[0].cuenta, 110);
    // A is exact, so its register has a mean of 0 cents and is fully in tune. B is 80 cents off,
    // beyond the 50 allowed on medium, so none of its frames count as in tune.
    EXPECT_EQ(r.registros[0].cents, 0.0);
    EXPECT_EQ(r.registros[0].afinado, 1.0);
    EXPECT_EQ(r.registros[1].cuenta, 0);
    EXPECT_EQ(r.registros[2].cuenta, 50);
    EXPECT_NEAR(r.registros[2].cents, 80.0, 0.01);
    EXPECT_EQ(r.registros[2].afinado, 0.0);
    EXPECT_FLOAT_EQ(r.registros[0].midi_max, 60.0f + 2.0f / 3.0f);
}

// Three equal phrases sung perfect, silent, perfect: the silent phrase
// breaks the streak, so the third earns b = 1 against an ideal b* = 1.2.
//   N = 0.5 + 0 + 0.5 = 1, Z = 0.5 * (1 + 1.1 + 1.2) = 1.65
//   total = 10000 / 1.65 = 6061; phrase points 3030, 0, 3030 (flawless: 3636)
TEST(Puntuador, RachaRotaBajaLosPuntos) {
    Puntuador p({nota(1, 1.5, 60), nota(3, 3.5, 62), nota(5, 5.5, 64)},
                {{0.9, 1.6}, {2.9, 3.6}, {4.9, 5.6}}, 1, 0.0f);
    // Each sung phrase starts 40 ms before its note, as in perfecto(). The second note gets no
    // voiced frame at all.
    cantar(p, 0, 6, [](double t) {
        if (t >= 0.96 && t < 1.5) return 60.0f;
        if (t >= 4.96 && t < 5.5) return 64.0f;
        return 0.0f;
    });
    const auto r = p.resultado();
    ASSERT_EQ(r.frases.size(), 3u);
    // The total is rounded from 6060.6, not added up from the rounded phrases, whose points sum to
    // 6060.
    EXPECT_EQ(r.total, 6061);
    EXPECT_EQ(r.frases[0].puntos, 3030);
    EXPECT_EQ(r.frases[1].puntos, 0);
    EXPECT_EQ(r.frases[2].puntos, 3030);
    EXPECT_EQ(r.frases[0].estrellas, 5);
    EXPECT_EQ(r.frases[1].estrellas, 0);
    // Stars rate the phrase by itself: the lost streak costs the third phrase points but no stars.
    EXPECT_EQ(r.frases[2].estrellas, 5);
}

// The phrase of each note against the plain nearest-phrase search, on
// random, overlapping and unsorted phrases.
TEST(Puntuador, FraseDeNotaComoLaBusquedaDirecta) {
    std::mt19937 azar(11);
    std::uniform_real_distribution<double> u(0.0, 60.0), largo(0.05, 4.0);
    for (int ronda = 0; ronda < 200; ++ronda) {
        std::vector<NotaRef> notas;
        std::vector<FraseRef> frases;
        for (int i = 0; i < 30; ++i) {
            const double a = u(azar);
            notas.push_back(nota(a, a + largo(azar), 60));
        }
        const int nf = 1 + ronda % 12;
        for (int i = 0; i < nf; ++i) {
            // Coarse values make equal distances and shared starts common.
            const double a = std::floor(u(azar));
            // Lengths under 0.5 become 0 here, so phrases that are a single instant are tried too.
            frases.push_back({a, a + std::floor(largo(azar) * 2)});
        }
        Puntuador p(notas, frases, 1, 0.0f);
        // The scorer's own list is searched, not the input, because frase_de_nota() holds indexes
        // into p.frases().
        const auto& fs = p.frases();
        for (size_t i = 0; i < p.notas().size(); ++i) {
            const double m = (p.notas()[i].inicio + p.notas()[i].fin) / 2;
            int mejor = -1;
            double dmin = INFINITY;
            for (size_t j = 0; j < fs.size(); ++j) {
                const double d = fs[j].inicio > m ? fs[j].inicio - m
                                 : fs[j].fin < m  ? m - fs[j].fin
                                                  : 0.0;
                // The strict comparison gives a tie to the lowest index. For a midpoint of 5
                // between phrases 1..4 and 6..8, both 1 s away, the first one wins.
                if (d < dmin) {
                    dmin = d;
                    mejor = static_cast<int>(j);
                }
            }
            ASSERT_EQ(p.frase_de_nota()[i], mejor) << "round " << ronda << " note " << i;
        }
    }
}

// A singer 70 cents flat throughout: in tune on easy (100 cents), far lower
// on medium and hard, where neither pitch nor onsets count.
TEST(Puntuador, CantanteDesafinadoSetentaCents) {
    int total[3];
    for (int d = 0; d < 3; ++d) {
        const auto notas = melodia();
        Puntuador p(notas, frasesDe4(notas), d, 0.0f);
        cantar(p, 0, 12, [&](double t) {
            const float m = perfecto(p, t);
            return m > 0 ? m - 0.7f : 0.0f;
        });
        total[d] = p.resultado().total;
    }
    // A pitch within the tolerance earns full marks, however far from the centre it lies. On
    // medium and hard only the long-note share of 0.15 can remain, at most about 1500 points.
    EXPECT_EQ(total[0], 10000);
    EXPECT_LT(total[1], 2000);
    EXPECT_LT(total[2], 2000);
}

TEST(Puntuador, TramasNoFinitasSeIgnoran) {
    // A transposition that is not finite is taken as 0, so it cannot spoil every expected pitch.
    Puntuador p({nota(0, 1, 60)}, {}, 1, NAN);
    EXPECT_EQ(p.transposicion(), 0.0f);
    TramaTono t;
    t.tiempo = NAN;
    t.sonora = true;
    t.midi = 60;
    EXPECT_EQ(p.puntuar_trama(t).nota, -1);
    t.tiempo = 0.5;
    t.midi = INFINITY;
    const auto v = p.puntuar_trama(t);
    // The time is valid, so the note is still reported, but the infinite pitch is neither in tune
    // nor added to the note's voiced frames.
    EXPECT_EQ(v.nota, 0);
    EXPECT_FALSE(v.afinada);
    EXPECT_EQ(p.estado()[0].sonoras, 0);
    EXPECT_EQ(p.resultado().total, 0);
}
