/*
 * Checks the path from a melody to a transposition: notes are reduced to a low and a high pitch, a
 * shift in semitones and octaves is sought for a voice profile, and that shift is shown as text or
 * joined with a singer's own adjustment. The helpers lay notes end to end, so the expected
 * percentiles are known beforehand. Input without a usable note gives an empty answer, except with
 * the original voice or in tonoTurno, which still return a value.
 */
#include "practica/tono_ideal.h"

#include <gtest/gtest.h>

#include "l10n/idioma.h"
#include "practica/logro.h"
#include "practica/perfil_voz.h"

namespace {

NotaRef nota(double inicio, double fin, double midi, double confianza = 1.0) {
    return NotaRef{inicio, fin, midi, confianza, false};
}

// Two equally long notes at `bajo` and `alto`: the 10th percentile is the
// low one and the 90th the high one.
std::vector<NotaRef> melodia(double bajo, double alto) {
    return {nota(0, 1, bajo), nota(1, 2, alto)};
}

// The date is the current moment, so the tests here compare only results that do not depend on it.
PerfilVoz perfil(double grave, double agudo) {
    return PerfilVoz{grave, agudo, QDateTime::currentDateTime()};
}

}  // namespace

TEST(RangoMelodia, PercentilesPonderadosPorDuracionYNotasInseguras) {
    // One confident note: low and high are its pitch.
    auto r = rangoMelodia({nota(0, 1, 60)});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 60);
    EXPECT_EQ(r->second, 60);
    // Unsure notes and notes without length do not count.
    EXPECT_FALSE(rangoMelodia({nota(0, 1, 60, 0.49), nota(2, 2, 70)}));
    EXPECT_FALSE(rangoMelodia({}));
    // A long middle note holds both percentiles; short extremes do not move them.
    r = rangoMelodia(
        {nota(0, 0.05, 40), nota(1, 10, 60), nota(11, 11.05, 80), nota(12, 13, 70, 0.2)});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 60);
    EXPECT_EQ(r->second, 60);
}

TEST(TonoIdeal, CasosDeLaBusqueda) {
    struct Caso {
        double bajo, alto;
        PerfilVoz voz;
        TonoIdeal esperado;
    };
    // The proposal has to bring the melody inside the voice: 57..69 against 45..60 drops an octave
    // to 45..57. For 40..52, {3, 1} adds 3 + 12 semitones and gives 55..67.
    const Caso casos[] = {
        {50, 62, perfil(48, 64), {0, 0}},
        {57, 69, perfil(45, 60), {0, -1}},
        {40, 52, perfilTipico(VozRapida::aguda), {3, 1}},
        {57, 69, perfilTipico(VozRapida::aguda), {0, 0}},
    };
    for (const Caso& c : casos) {
        const auto t = tonoIdeal(melodia(c.bajo, c.alto), c.voz);
        ASSERT_TRUE(t);
        EXPECT_EQ(*t, c.esperado) << c.bajo << ".." << c.alto << " got " << t->semitonos << ","
                                  << t->octava;
    }
    EXPECT_FALSE(tonoIdeal({nota(0, 1, 60, 0.3)}, perfil(48, 64)));
}

TEST(TonoIdeal, VozRapidaTurnoYRegistro) {
    const auto m = melodia(40, 52);
    EXPECT_EQ(tonoParaVoz(m, VozRapida::original), (TonoIdeal{0, 0}));
    EXPECT_EQ(tonoParaVoz({}, VozRapida::original), (TonoIdeal{0, 0}));
    EXPECT_FALSE(tonoParaVoz({}, VozRapida::aguda));
    EXPECT_EQ(tonoParaVoz(m, VozRapida::aguda), (TonoIdeal{3, 1}));

    // Adjustment 4 plus a proposal of +5 is capped at 6.
    std::vector<NotaRef> mas5;
    // At s = 0 the proposal is +3, and a lower melody needs a larger shift. The loop takes the
    // first melody that yields +5.
    for (int s = -6; s <= 6; ++s) {
        auto t = tonoParaVoz(melodia(40 - s, 52 - s), VozRapida::aguda);
        if (t && t->semitonos == 5) {
            mas5 = melodia(40 - s, 52 - s);
            break;
        }
    }
    // Without this stop, an empty melody would make the next check measure the adjustment alone.
    ASSERT_FALSE(mas5.empty());
    EXPECT_EQ(tonoTurno(mas5, VozRapida::aguda, 4), 6);
    EXPECT_EQ(tonoTurno(m, VozRapida::original, -3), -3);
    // No usable note: the adjustment alone, clamped.
    EXPECT_EQ(tonoTurno({nota(0, 1, 60, 0.1)}, VozRapida::grave, 9), 6);
    EXPECT_EQ(tonoTurno({}, VozRapida::aguda, -2), -2);

    // The numbers beside these lines are midpoints of low and high: (50 + 61) / 2 = 55.5.
    EXPECT_EQ(registroMelodia(melodia(50, 60)), VozRapida::grave);     // 55
    EXPECT_EQ(registroMelodia(melodia(50, 61)), VozRapida::original);  // 55.5
    EXPECT_EQ(registroMelodia(melodia(60, 68)), VozRapida::aguda);     // 64
    EXPECT_FALSE(registroMelodia({nota(0, 1, 60, 0.2)}));

    EXPECT_EQ(perfilTipico(VozRapida::grave).grave, 43);
    EXPECT_EQ(perfilTipico(VozRapida::grave).agudo, 62);
    EXPECT_EQ(perfilTipico(VozRapida::original).agudo, 127);
    EXPECT_EQ(perfilTipico(VozRapida::aguda).fecha.date(), QDate(2000, 1, 1));
}

TEST(TonoIdeal, TextoYTipoDeVoz) {
    const l10n::AppLocalizations& t = l10n::tr();
    EXPECT_EQ((TonoIdeal{3, -1}).texto(), "+3" + t.octavaMasGrave());
    EXPECT_EQ((TonoIdeal{-2, 1}).texto(), "-2" + t.octavaMasAguda());
    EXPECT_EQ((TonoIdeal{0, 0}).texto(), t.tonoOriginal());

    const PerfilVoz p = perfil(45.4, 69.6);
    // The width is 24.2; rounding both ends first would give 70 - 45 = 25.
    EXPECT_EQ(semitonosPerfil(p), 24);
    // By midpoint, 51.95 falls in the lowest group, 52 and 57.5 in the next, 58 in the third and
    // 64 in the top one.
    EXPECT_EQ(tipoVoz(p), t.mediaBaritonoTenor());
    EXPECT_EQ(tipoVoz(perfil(40, 63.9)), t.graveBajoBaritono());
    EXPECT_EQ(tipoVoz(perfil(50, 54)), t.mediaBaritonoTenor());
    EXPECT_EQ(tipoVoz(perfil(56, 60)), t.mediaTenorContralto());
    EXPECT_EQ(tipoVoz(perfil(60, 68)), t.agudaMezzoSoprano());
}
