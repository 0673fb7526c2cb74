// The microphone ring that keeps the round trip constant: which captured
// sample each engine frame gets after a shift, and the offset the device
// measures the round trip with (captured index + offset = engine frame).
#include "motor/micro_alineado.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Captured samples numbered from `desde` (0 stands for silence): sample
// value v has the captured index v - 1.
std::vector<float> numeradas(int desde, int n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>(desde + i);
    return v;
}

struct Caso {
    const char* nombre;
    int desvio;          // measured round trip minus the target, frames
    int64_t desplazado;  // the shift made (> 0 dropped)
    int silencios;       // silent frames handed out before the next sample
    float siguiente;     // that sample
};

class MicroAlineadoCaso : public testing::TestWithParam<Caso> {};

// 200 samples wait; the round trip is measured; 100 more arrive; what the
// engine gets next, and the offset, follow the shift.
TEST_P(MicroAlineadoCaso, UnDesvioDesplazaLoQueSeEntregaYElDesfaseLoSigue) {
    const Caso c = GetParam();
    vn::MicroAlineado m(1000, 5);
    const std::vector<float> antes = numeradas(1, 200);
    m.recibir(antes.data(), 200);
    const int64_t desfase = m.desfase();
    m.fijar_objetivo(2000);
    EXPECT_EQ(m.medir(2000 + c.desvio), c.desplazado);
    const int64_t nuevo = m.desfase();
    EXPECT_EQ(nuevo, desfase - c.desplazado);
    const std::vector<float> despues = numeradas(201, 100);
    m.recibir(despues.data(), 100);
    // 300 received, less what was dropped, plus the silence padded; the
    // rest of 400 frames is a shortfall.
    std::vector<float> salida(400, -1.0f);
    EXPECT_EQ(m.entregar(salida.data(), 400), 100 + c.desplazado);
    for (int i = 0; i < c.silencios; ++i) ASSERT_EQ(salida[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_EQ(salida[static_cast<size_t>(c.silencios)], c.siguiente);
    // The sample handed out as engine frame f has the captured index
    // f - desfase: the relation the device measures the round trip with.
    EXPECT_EQ(static_cast<int64_t>(c.siguiente) - 1 + nuevo, c.silencios);
    EXPECT_EQ(m.correcciones(), c.desplazado != 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Desvios, MicroAlineadoCaso,
    testing::Values(Caso{"dentro_de_la_tolerancia", 4, 0, 0, 1.0f},
                    Caso{"crece_y_se_tira_lo_mas_viejo", 50, 50, 0, 51.0f},
                    Caso{"encoge_y_se_rellena_con_silencio", -30, -30, 30, 1.0f},
                    // More than waits: the rest of the drop takes the next arrivals.
                    Caso{"crece_mas_de_lo_que_espera", 250, 250, 0, 251.0f}),
    [](const testing::TestParamInfo<Caso>& i) { return i.param.nombre; });

// A ring that overflows gives up its oldest samples, so that the newest
// keep their place: the offset says where they go out.
TEST(MicroAlineado, UnAnilloLlenoDaSuSitioMasViejoYElDesfaseLoDice) {
    vn::MicroAlineado m(100, 5);
    const std::vector<float> x = numeradas(1, 150);
    m.recibir(x.data(), 150);
    EXPECT_EQ(m.sin_sitio(), 50);
    float primera = -1.0f;
    EXPECT_EQ(m.entregar(&primera, 1), 0);
    EXPECT_EQ(primera, 51.0f);
    EXPECT_EQ(50 + m.desfase(), 0);  // captured index 50 went out as frame 0
    // A hole the device reports is silence in its place.
    vn::MicroAlineado h(100, 5);
    h.recibir(nullptr, 3);
    h.recibir(x.data(), 2);
    std::vector<float> s(5);
    h.entregar(s.data(), 5);
    EXPECT_EQ(s, (std::vector<float>{0, 0, 0, 1, 2}));
}

}  // namespace
