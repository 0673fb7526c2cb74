// Pitch shifter, pitch correction and harmonies, measured with the core's
// pitch tracker on voice-like harmonic tones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analisis/referencia.h"
#include "dsp/efectos/armonia.h"
#include "dsp/efectos/cadena_voz.h"
#include "dsp/efectos/correccion_tono.h"
#include "dsp/efectos/desplazador_tono.h"
#include "dsp/efectos/nivelador.h"
#include "soporte/efectos_senales.h"

namespace vn {
namespace {

using velisto::prueba::rmsDe;
using velisto::prueba::tonoArmonico;
using velisto::prueba::tonoMediano;

constexpr int32_t kTasa = 48000;

NotaRef nota(double inicio, double fin, float midi) {
    NotaRef n;
    n.inicio = inicio;
    n.fin = fin;
    n.midi = midi;
    return n;
}

TomaVoz toma_de(std::vector<float> x, double inicio = 0.0, double tempo = 1.0,
                float transposicion = 0.0f) {
    TomaVoz t;
    t.muestras = std::move(x);
    t.tasa = kTasa;
    t.inicio = inicio;
    t.tempo = tempo;
    t.transposicion = transposicion;
    return t;
}

// The C major scale over the song, so that the key is unambiguous.
std::vector<NotaRef> escala_do(double inicio) {
    std::vector<NotaRef> v;
    const float grados[] = {60, 62, 64, 65, 67, 69, 71};
    for (int i = 0; i < 7; ++i)
        v.push_back(nota(inicio + i * 0.1, inicio + i * 0.1 + 0.1, grados[i]));
    return v;
}

TEST(DesplazarTono, CurvaConstanteYAlineacion) {
    for (float semitonos : {3.0f, -4.0f, 0.5f}) {
        std::vector<float> x(kTasa / 2, 0.0f);
        const std::vector<float> tono = tonoArmonico(57.0, 1.5, kTasa);
        x.insert(x.end(), tono.begin(), tono.end());
        const std::vector<float> y =
            desplazar_tono(x, kTasa, std::vector<float>(x.size(), semitonos));
        ASSERT_EQ(y.size(), x.size());
        EXPECT_NEAR(tonoMediano(y, kTasa, 0.7, 1.8), 57.0 + semitonos, 0.1) << semitonos;
        // Aligned with the input: the onset at 0.5 s stays there (the
        // library's latency moves a little with the transposition, a few ms).
        EXPECT_LT(rmsDe(y, 0, kTasa / 2 - 480), 0.01) << semitonos;
        EXPECT_GT(rmsDe(y, kTasa / 2 + 480, kTasa / 2 + 4800), 0.05) << semitonos;
    }
}

TEST(DesplazarTono, SenalVacia) {
    EXPECT_TRUE(desplazar_tono({}, kTasa, {}).empty());
}

TEST(CorregirTono, CuarentaCentsBajosLleganADiezCents) {
    // A3 sung 40 cents flat for two seconds, corrected at full strength.
    const TomaVoz toma = toma_de(tonoArmonico(57.0 - 0.4, 2.0, kTasa), 10.0);
    ASSERT_NEAR(tonoMediano(toma.muestras, kTasa, 0.3, 1.7), 56.6, 0.03);
    const std::vector<float> y = corregir_tono(toma, 1.0f, 40.0f, {nota(9.0, 13.0, 57.0f)});
    ASSERT_EQ(y.size(), toma.muestras.size());
    EXPECT_NEAR(tonoMediano(y, kTasa, 0.3, 1.7), 57.0, 0.10);
}

TEST(CorregirTono, TablaDeErrores) {
    struct Caso {
        double cantado;
        float fuerza;
        float transposicion;
        double esperado;
    };
    // The note is A3 (57), raised by the take's transposition.
    const Caso casos[] = {
        {57.0 - 2.5, 1.0f, 0.0f, 57.0},   // 2.5 flat: shifted up by 2.5
        {57.0 - 3.5, 1.0f, 0.0f, 53.5},   // 3.5 flat: another note, left alone
        {57.0 + 11.5, 1.0f, 0.0f, 69.0},  // 11.5 sharp folds to 0.5 flat
        {57.0 - 1.0, 0.5f, 0.0f, 56.5},   // half strength goes half way
        {59.0 - 0.6, 1.0f, 2.0f, 59.0},   // the target follows the transposition
    };
    for (const Caso& c : casos) {
        const TomaVoz toma =
            toma_de(tonoArmonico(c.cantado, 1.5, kTasa), 0.0, 1.0, c.transposicion);
        const std::vector<float> y = corregir_tono(toma, c.fuerza, 40.0f, {nota(0.0, 2.0, 57.0f)});
        EXPECT_NEAR(tonoMediano(y, kTasa, 0.3, 1.2), c.esperado, 0.12) << c.cantado;
    }
}

TEST(CorregirTono, SinFuerzaOSinNotasEsUnaCopia) {
    const TomaVoz toma = toma_de(tonoArmonico(56.0, 0.5, kTasa));
    EXPECT_EQ(corregir_tono(toma, 0.0f, 40.0f, {nota(0.0, 1.0, 57.0f)}), toma.muestras);
    EXPECT_EQ(corregir_tono(toma, -1.0f, 40.0f, {nota(0.0, 1.0, 57.0f)}), toma.muestras);
    EXPECT_EQ(corregir_tono(toma, 1.0f, 40.0f, {}), toma.muestras);
}

TEST(CorregirTono, FuncionaSegunElTiempoDeLaCancion) {
    // Take time t is song time 100 + 0.5·t: the take's 0.4..1.2 s are song
    // time 100.2..100.6, where the note lies; the rest stays flat.
    const TomaVoz toma = toma_de(tonoArmonico(56.5, 2.0, kTasa), 100.0, 0.5);
    const std::vector<float> y = corregir_tono(toma, 1.0f, 10.0f, {nota(100.2, 100.6, 57.0f)});
    EXPECT_NEAR(tonoMediano(y, kTasa, 0.55, 1.05), 57.0, 0.1);
    EXPECT_NEAR(tonoMediano(y, kTasa, 1.5, 1.9), 56.5, 0.1);
}

TEST(CorregirTono, FuerDeLasNotasPasaPorElDesplazadorSinCambio) {
    const TomaVoz toma = toma_de(tonoArmonico(56.3, 1.0, kTasa));
    const std::vector<float> y = corregir_tono(toma, 1.0f, 40.0f, {nota(50.0, 51.0, 57.0f)});
    ASSERT_EQ(y.size(), toma.muestras.size());
    EXPECT_NE(y, toma.muestras) << "it went through the shifter";
    EXPECT_NEAR(tonoMediano(y, kTasa, 0.2, 0.8), 56.3, 0.05);
}

TEST(EscalaMayor, Tabla) {
    struct Caso {
        std::vector<NotaRef> notas;
        std::vector<int> escala;
    };
    const Caso casos[] = {
        {{}, {0, 2, 4, 5, 7, 9, 11}},
        {escala_do(0.0), {0, 2, 4, 5, 7, 9, 11}},
        // G major: F sharp instead of F, and a C that D major lacks.
        {{nota(0, 1, 67), nota(1, 2, 66), nota(2, 3, 62), nota(3, 4, 71), nota(4, 5, 60)},
         {0, 2, 4, 6, 7, 9, 11}},
        // One long B flat outweighs a short B: F major.
        {{nota(0, 1, 65), nota(1, 3, 70), nota(3, 3.5, 71), nota(4, 5, 60), nota(5, 6, 64),
          nota(6, 7, 69)},
         {0, 2, 4, 5, 7, 9, 10}},
        // A lone C belongs to seven keys; the lowest tonic wins the tie.
        {{nota(0, 1, 72)}, {0, 2, 4, 5, 7, 9, 11}},
    };
    for (const Caso& c : casos) EXPECT_EQ(escala_mayor(c.notas), c.escala);
}

TEST(IntervaloArmonia, Tabla) {
    const std::vector<int> dom = {0, 2, 4, 5, 7, 9, 11};
    struct Caso {
        int nota;
        int direccion;
        int esperado;
    };
    const Caso casos[] = {
        {4, 1, 3},    {4, -1, -4}, {11, 1, 3},   {11, -1, -4}, {64, 1, 3}, {60, 1, 4}, {60, -1, -3},
        {65, -1, -3}, {67, 1, 4},  {69, -1, -4}, {9, 1, 3},    {-8, 1, 3}, {5, 0, 0},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(intervalo_armonia(dom, c.nota, c.direccion), c.esperado)
            << c.nota << " " << c.direccion;
    EXPECT_EQ(intervalo_armonia({0, 2, 4}, 4, 1), 0);
}

TEST(VozArmonia, TerceraArribaYAbajo) {
    // E4 sung over a reference E4, in C major: a third above is G4, below C4.
    std::vector<NotaRef> notas = escala_do(10.0);
    notas.push_back(nota(0.0, 2.0, 64.0f));
    const TomaVoz toma = toma_de(tonoArmonico(64.0, 2.0, kTasa));
    const std::vector<float> arriba = voz_armonia(toma, toma.muestras, +1, notas);
    const std::vector<float> abajo = voz_armonia(toma, toma.muestras, -1, notas);
    ASSERT_EQ(arriba.size(), toma.muestras.size());
    EXPECT_NEAR(tonoMediano(arriba, kTasa, 0.3, 1.7), 67.0, 0.1);
    EXPECT_NEAR(tonoMediano(abajo, kTasa, 0.3, 1.7), 60.0, 0.1);
}

TEST(VozArmonia, SobreElObjetivoNoSobreElError) {
    // Sung 0.5 flat of a transposed target: the harmony still lands a third
    // above the target (E4 + 2 = F#4 → third above is G4 + 2 = A4).
    std::vector<NotaRef> notas = escala_do(10.0);
    notas.push_back(nota(0.0, 2.0, 64.0f));
    const TomaVoz toma = toma_de(tonoArmonico(66.0 - 0.5, 2.0, kTasa), 0.0, 1.0, 2.0f);
    EXPECT_NEAR(tonoMediano(voz_armonia(toma, toma.muestras, +1, notas), kTasa, 0.3, 1.7), 69.0,
                0.1);
}

TEST(VozArmonia, CallaFueraDeLasNotas) {
    std::vector<NotaRef> notas = escala_do(10.0);
    notas.push_back(nota(1.0, 2.0, 64.0f));
    const TomaVoz toma = toma_de(tonoArmonico(64.0, 2.0, kTasa));
    const std::vector<float> y = voz_armonia(toma, toma.muestras, +1, notas);
    EXPECT_LT(rmsDe(y, 0, kTasa * 9 / 10), 1e-4);
    EXPECT_GT(rmsDe(y, kTasa * 12 / 10, kTasa * 19 / 10), 0.05);
}

TEST(VozArmonia, CasosVacios) {
    const TomaVoz toma = toma_de(tonoArmonico(64.0, 0.5, kTasa));
    EXPECT_TRUE(voz_armonia(toma, {}, 1, {nota(0, 1, 64)}).empty());
    EXPECT_EQ(voz_armonia(toma, toma.muestras, 0, {nota(0, 1, 64)}),
              std::vector<float>(toma.muestras.size(), 0.0f));
    EXPECT_EQ(voz_armonia(toma, toma.muestras, 1, {}),
              std::vector<float>(toma.muestras.size(), 0.0f));
}

TEST(CadenaVoz, LongitudEstereoConCola) {
    for (int32_t tasa : {8000, 44100, 48000}) {
        TomaVoz toma = toma_de(tonoArmonico(60.0, 0.3, tasa));
        toma.tasa = tasa;
        const std::vector<float> y = cadena_voz(toma, ParamsEfectos{}, {}, 2.5);
        EXPECT_EQ(y.size(), 2 * (toma.muestras.size() + size_t(tasa * 2.5))) << tasa;
    }
}

TEST(CadenaVoz, ArmoniaSobreUnoActuaComoUno) {
    std::vector<NotaRef> notas = escala_do(10.0);
    notas.push_back(nota(0.0, 1.0, 64.0f));
    const TomaVoz toma = toma_de(tonoArmonico(64.0, 1.0, kTasa));
    ParamsEfectos uno;
    uno.armonia = 1.0f;
    uno.voces = 3;
    ParamsEfectos dos = uno;
    dos.armonia = 2.0f;
    const std::vector<float> a = cadena_voz(toma, uno, notas, 0.5);
    EXPECT_EQ(a, cadena_voz(toma, dos, notas, 0.5));
    ParamsEfectos sin = uno;
    sin.armonia = 0.0f;
    EXPECT_NE(a, cadena_voz(toma, sin, notas, 0.5));
}

TEST(CadenaVoz, SinEfectosEsLaVozNiveladaEnAmbosCanales) {
    const TomaVoz toma = toma_de(tonoArmonico(60.0, 0.5, kTasa));
    ParamsEfectos p;
    p.reverb_mezcla = 0.0f;
    p.nivelador = false;
    const std::vector<float> y = cadena_voz(toma, p, {}, 0.1);
    std::vector<float> esperada = toma.muestras;
    esperada.resize(esperada.size() + kTasa / 10, 0.0f);
    nivelar(esperada, kTasa, p.umbral_db, p.proporcion, false);
    ASSERT_EQ(y.size(), 2 * esperada.size());
    for (size_t i = 0; i < esperada.size(); ++i) {
        ASSERT_EQ(y[2 * i], esperada[i]) << i;
        ASSERT_EQ(y[2 * i + 1], esperada[i]) << i;
    }
}

}  // namespace
}  // namespace vn
