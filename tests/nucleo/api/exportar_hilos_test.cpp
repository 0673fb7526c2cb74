// Exports running at once on several threads keep their own error texts and
// write the same bytes as one export alone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "soporte/fixtures.h"
#include "velisto_nucleo.h"

namespace {

using velisto::prueba::carpetaTemporal;
using velisto::prueba::fixture;

std::string bytes(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(ApiExportarHilos, CadaHiloSuTextoYSuArchivo) {
    const std::string toma = fixture("api_hilos_toma.wav",
                                     "sox -R -n -r 48000 -c 1 -b 16 {} synth 0.5 sine 220 vol 0.3");
    const std::string dir = carpetaTemporal("api_exportar_hilos");
    // Correction and both harmonies on, so every helper thread of the chain runs.
    VnEfectos e;
    vn_efectos_defecto(&e);
    e.correccion = 1.0f;
    e.armonia = 0.5f;
    e.voces = 3;
    const VnNota nota{0.0, 1.0, 57.0f, 0, 1.0f, 0};

    const std::string referencia = dir + "/referencia.wav";
    ASSERT_EQ(vn_exportar_toma(toma.c_str(), 0, 1, 2, &e, &nota, 1, nullptr, nullptr, 1, 0, 16,
                               referencia.c_str()),
              0);

    constexpr int kHilos = 4;
    std::vector<std::string> textos(kHilos);
    std::vector<int32_t> resultados(kHilos);
    std::vector<std::thread> hilos;
    for (int h = 0; h < kHilos; ++h) {
        hilos.emplace_back([&, h] {
            const std::string salida = dir + "/m" + std::to_string(h) + ".wav";
            // Odd threads name a take that does not exist.
            const std::string ruta = h % 2 ? dir + "/falta" + std::to_string(h) + ".wav" : toma;
            resultados[h] = vn_exportar_toma(ruta.c_str(), 0, 1, 2, &e, &nota, 1, nullptr, nullptr,
                                             1, 0, 16, salida.c_str());
            textos[h] = vn_ultimo_error(nullptr);
        });
    }
    for (std::thread& h : hilos) h.join();
    for (int h = 0; h < kHilos; ++h) {
        if (h % 2) {
            EXPECT_EQ(resultados[h], -2);
            EXPECT_EQ(textos[h],
                      "no se puede leer la toma: " + dir + "/falta" + std::to_string(h) + ".wav");
        } else {
            EXPECT_EQ(resultados[h], 0);
            EXPECT_EQ(textos[h], "");
            EXPECT_EQ(bytes(dir + "/m" + std::to_string(h) + ".wav"), bytes(referencia));
        }
    }
}

}  // namespace
