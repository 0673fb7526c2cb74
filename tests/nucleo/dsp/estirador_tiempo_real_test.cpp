// The stage on the audio thread takes no lock and, once a block has run at
// the current settings, allocates nothing. (The library's resampler builds
// a filter table for each new pitch ratio on the first block after a key
// change or a prime: that is the stage's reconfiguration, which the engine
// applies at a block boundary and marks as a discontinuity.)
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/estirador.h"
#include "soporte/estirador_fuente.h"
#include "soporte/motor_vigilancia.h"

using velisto::prueba::FuenteBuffers;
using velisto::prueba::Vigilar;
using vn::Estirador;

TEST(EstiradorTiempoReal, NiCerrojosNuncaNiReservasTrasElPrimerBloque) {
#if !VIGILANCIA_DISPONIBLE
    GTEST_SKIP() << "the sanitizer's allocator cannot be watched";
#else
    Estirador e(48000, 1024);
    FuenteBuffers f;
    f.izq.resize(30 * 48000);
    for (size_t i = 0; i < f.izq.size(); ++i) f.izq[i] = 0.3f * std::sin(i * 0.03f);
    f.der = f.izq;
    f.voz_izq = f.voz_der = f.izq;
    std::vector<float> l(1024), r(1024);
    Estirador::Fuente fuente(f);

    int64_t reservas = 0, cerrojos = 0, cerrojos_primeros = 0;
    // One change of settings, then its first block (unwatched for
    // allocations, watched for locks), then `bloques` watched blocks.
    auto tramo = [&](auto cambio, int32_t n, int bloques) {
        {
            Vigilar v;
            cambio();
            e.procesar(n, l.data(), r.data(), fuente);
            cerrojos_primeros += v.cerrojos();
        }
        Vigilar v;
        for (int b = 0; b < bloques; ++b) e.procesar(n, l.data(), r.data(), fuente);
        reservas += v.reservas();
        cerrojos += v.cerrojos();
    };
    tramo([&] { e.configurar(3, 0.9f); }, 480, 300);      // prime
    tramo([&] { e.configurar(-4, 1.3f); }, 1024, 100);    // on the fly
    tramo([&] { e.fijar_formantes(true); }, 480, 300);    // prime with the voice path
    tramo([&] { e.configurar(-4.5f, 0.6f); }, 256, 300);  // fractional key
    tramo([&] { e.reiniciar(); }, 480, 200);              // a seek
    tramo(
        [&] {
            e.configurar(0, 1);
            e.reiniciar();
        },
        480, 50);  // bypass
    EXPECT_EQ(reservas, 0);
    EXPECT_EQ(cerrojos, 0);
    EXPECT_EQ(cerrojos_primeros, 0);
#endif
}
