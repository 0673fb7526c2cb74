// The streaming forms of the effects allocate nothing once configured.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "dsp/efectos/desplazador_tono.h"
#include "dsp/efectos/eco.h"
#include "dsp/efectos/nivelador.h"
#include "dsp/efectos/reverberador.h"

namespace {
// Counts calls for the whole process, so a test must compare two readings rather than expect an
// absolute value.
std::atomic<long> asignaciones{0};
}

// Replaces the global allocator, so allocations inside the effects count too. A zero-byte request
// becomes one byte, because new must return a non-null pointer.
void* operator new(std::size_t n) {
    asignaciones.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    // Forwards to the scalar form, which counts the array request once.
    return operator new(n);
}
// Every replaced delete must call free, since the memory came from malloc.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace vn {
namespace {

TEST(EfectosAsignaciones, ProcesarPorBloquesNoReserva) {
    constexpr int32_t kTasa = 48000;
    std::vector<float> x(DesplazadorTono::kBloque), izq(x.size()), der(x.size());
    std::vector<float> salida(16384);
    Eco eco(kTasa, 320.0f, 0.3f, 0.5f);
    Reverberador sala(kTasa, 0.7f, 0.4f, 0.3f);
    Nivelador nivelador(kTasa, -18.0f, 3.0f, true);
    DesplazadorTono desplazador(kTasa, 0.0f);
    // Warm up: the first blocks through the shifter fill its buffers.
    for (int b = 0; b < 200; ++b)
        desplazador.procesar(x.data(), x.size(), 0.0f, salida.data(), salida.size());

    // Read after the constructors, vectors and warm-up, whose allocations are therefore left out
    // of the difference.
    const long antes = asignaciones.load();
    for (int b = 0; b < 2000; ++b) {
        // The sample index runs on across blocks: b = 1, i = 0 gives x.size(), so the sine
        // continues without restarting.
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.3f * std::sin(0.05f * float(b * x.size() + i));
        eco.procesar(x.data(), x.size());
        nivelador.procesar(x.data(), x.size());
        sala.procesar(x.data(), izq.data(), der.data(), x.size());
        // A transposition that moves with every block, as the correction's.
        desplazador.procesar(x.data(), x.size(), 2.0f * std::sin(0.01f * b), salida.data(),
                             salida.size());
    }
    // Even one allocation in the 2000 blocks fails this.
    EXPECT_EQ(asignaciones.load() - antes, 0);
}

}  // namespace
}  // namespace vn
