// vn_puntuar_wav runs on any thread, at the same time as itself: each call
// owns its reader, tracker and scorer, so concurrent calls agree exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "soporte/fixtures.h"
#include "velisto_nucleo.h"

using namespace velisto::prueba;

TEST(PuntuarWavHilos, LlamadasSimultaneasDanLoMismo) {
    const std::string ruta =
        fixture("hilos_tono.wav", "sox -R -D -n -r 44100 -b 16 {} synth 4 sine 261.63 gain -6");
    ASSERT_FALSE(ruta.empty());
    std::vector<VnNota> notas;
    for (int i = 0; i < 8; ++i) {
        VnNota n{};
        n.inicio = i * 0.5;
        n.fin = n.inicio + 0.45;
        n.midi = i % 2 ? 60.0f : 60.4f;  // in tune, then 40 cents off
        n.confianza = 1;
        notas.push_back(n);
    }
    auto puntuar = [&](VnResultado& r) {
        return vn_puntuar_wav(ruta.c_str(), 0, 1, 0, 0, notas.data(), 8, nullptr, 0, &r, nullptr,
                              0);
    };
    VnResultado referencia{};
    ASSERT_EQ(puntuar(referencia), 1);
    ASSERT_GT(referencia.total, 0);
    constexpr int hilos = 4;
    VnResultado r[hilos] = {};
    int32_t cuenta[hilos] = {};
    std::vector<std::thread> t;
    for (int i = 0; i < hilos; ++i)
        t.emplace_back([&, i] {
            for (int k = 0; k < 3; ++k) cuenta[i] = puntuar(r[i]);
        });
    for (auto& h : t) h.join();
    for (int i = 0; i < hilos; ++i) {
        EXPECT_EQ(cuenta[i], 1);
        EXPECT_EQ(std::memcmp(&r[i], &referencia, sizeof referencia), 0) << i;
    }
}
