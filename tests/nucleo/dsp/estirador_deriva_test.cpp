// Five minutes of playback through the key and tempo stage: the position it
// reports must not wander from where the clicks of the source really come
// out, and consumption must stay with tempo × output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/estirador.h"
#include "soporte/estirador_fuente.h"

using velisto::prueba::centro;
using velisto::prueba::centroDeClic;
using velisto::prueba::clics;
using velisto::prueba::FuenteBuffers;
using vn::Estirador;

namespace {

constexpr int32_t kTasa = 48000;
constexpr int32_t kBloque = 480;

constexpr double kSegundos = 300;

struct Medida {
    std::vector<double> errores;  // output frames, one per click, in order
    double exceso_final = 0;      // consumed − tempo × produced at the end
};

// Plays kSegundos of output at `tono`/`tempo` from a source with a click
// every 10 s; keeps only the output around each click.
Medida medir(float tono, float tempo) {
    const int64_t largo = static_cast<int64_t>(kSegundos * tempo * kTasa) + kTasa;
    std::vector<int64_t> en;
    for (int64_t c = 5 * kTasa; c + 2 * kTasa < largo; c += 10 * kTasa) en.push_back(c);
    FuenteBuffers f;
    f.izq = clics(largo, en);
    f.der = f.izq;
    const double cc = centroDeClic();

    Estirador e(kTasa, 1024);
    e.configurar(tono, tempo);
    const int bloques = static_cast<int>(kSegundos * kTasa / kBloque);
    std::vector<float> l(kBloque), r(kBloque);
    // Per click: the output frame the reported positions give it, and the
    // output around it.
    struct Ventana {
        double esperado = -1;
        int64_t desde = 0;
        std::vector<float> x;
    };
    std::vector<Ventana> ventanas(en.size());
    size_t siguiente = 0;
    int64_t pos_fuente = 0, consumidas = 0;
    // The last output frames, enough to cut a window once it is complete.
    constexpr int64_t kHistoria = 16384;
    std::vector<float> historia(kHistoria);
    for (int b = 0; b < bloques; ++b) {
        const double origen = static_cast<double>(pos_fuente - e.latencia());
        const int64_t salida = static_cast<int64_t>(b) * kBloque;
        // The block whose first frame is at or past a click's centroid.
        while (siguiente < en.size() && origen > en[siguiente] + cc) {
            Ventana& v = ventanas[siguiente];
            v.esperado = salida - (origen - (en[siguiente] + cc)) / tempo;
            v.desde = static_cast<int64_t>(v.esperado) - 3000;
            ++siguiente;
        }
        const int32_t c = e.procesar(kBloque, l.data(), r.data(), Estirador::Fuente(f));
        pos_fuente += c;
        consumidas += c;
        for (int i = 0; i < kBloque; ++i) historia[(salida + i) % kHistoria] = l[i];
        const int64_t hecho = salida + kBloque;
        for (Ventana& v : ventanas) {
            if (v.esperado < 0 || !v.x.empty() || hecho < v.desde + 6000) continue;
            for (int64_t k = v.desde; k < v.desde + 6000; ++k)
                v.x.push_back(historia[k % kHistoria]);
        }
    }
    Medida m;
    for (const Ventana& v : ventanas) {
        if (v.esperado < 0 || v.x.size() < 6000) continue;
        m.errores.push_back(v.desde + centro(v.x, 0, 6000) - v.esperado);
    }
    m.exceso_final =
        static_cast<double>(consumidas) - tempo * static_cast<double>(bloques) * kBloque;
    return m;
}

}  // namespace

// Settings with fractional hops and both directions of key and tempo; one
// case each, so that they run side by side.
void comprobar(float tono, float tempo) {
    const Medida m = medir(tono, tempo);
    ASSERT_GE(m.errores.size(), static_cast<size_t>(kSegundos * tempo / 10) - 2);
    double peor = 0;
    for (double err : m.errores) peor = std::max(peor, std::abs(err));
    // Every click where the positions say, within one period; and the last
    // ones no further off than the first ones (no drift).
    EXPECT_LE(peor, kBloque);
    const double primero = (m.errores[0] + m.errores[1]) / 2;
    const double ultimo = (m.errores[m.errores.size() - 1] + m.errores[m.errores.size() - 2]) / 2;
    EXPECT_LT(std::abs(ultimo - primero), 240);
    EXPECT_LT(std::abs(m.exceso_final), 8192);
    testing::Test::RecordProperty("peor", std::to_string(peor));
    testing::Test::RecordProperty("deriva", std::to_string(ultimo - primero));
}

TEST(EstiradorDeriva, CincoMinutosTresSemitonosArribaTempo0_8125) {
    comprobar(3, 0.8125f);
}
TEST(EstiradorDeriva, CincoMinutosCincoSemitonosAbajoTempo1_37) {
    comprobar(-5, 1.37f);
}
