// The song made ahead on a thread of its own, on a fake device whose
// callback the test runs once per period in real time: what is heard must
// stand where the published position says, a seek must not let anything
// made before it be heard, and a take must carry the song time of its first
// played frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "soporte/fixtures.h"
#include "soporte/motor_dispositivo_falso.h"

using velisto::prueba::fixture;
using velisto::prueba::GuionDispositivo;
using velisto::prueba::MotorFalso;

namespace {

constexpr int kTasa = 48000;
constexpr int kBloque = 480;

// 20 ms bursts at 1.0 s and 3.0 s in 4 s of silence.
std::string rafagas() {
    return fixture("motor_adelanto_rafagas.wav",
                   "sox -R -n -r 48000 -c 2 -b 16 {} synth 0.02 sine 1000 gain -6 pad 1 0.98 "
                   "repeat 1");
}

// What the test heard, block by block, with the position published after
// each block.
struct Escucha {
    std::vector<float> izq;
    std::vector<double> posicion;  // after block b
    int bloques() const { return static_cast<int>(posicion.size()); }
    // The song time of output frame `f`, from the positions around its block
    // (linear within a block, as the stage plays it).
    double tiempo(int64_t f) const {
        const int b = static_cast<int>(f / kBloque);
        const double antes = b == 0 ? 0.0 : posicion[static_cast<size_t>(b - 1)];
        const double despues = posicion[static_cast<size_t>(b)];
        return antes + (despues - antes) * static_cast<double>(f % kBloque) / kBloque;
    }
    // Energy centroid of the output frames [desde, hasta); -1 when silent.
    double centro(int64_t desde, int64_t hasta) const {
        double e = 0, ef = 0;
        for (int64_t f = desde; f < hasta; ++f) {
            const double x = izq[static_cast<size_t>(f)];
            e += x * x;
            ef += x * x * static_cast<double>(f);
        }
        return e > 1e-4 ? ef / e : -1.0;
    }
};

// Runs the callback once per period until `fin(posición)` holds, `accion`
// given the chance to act before each block.
template <class Fin, class Accion>
void escuchar(MotorFalso& m, Escucha& e, Fin fin, Accion accion) {
    auto plazo = std::chrono::steady_clock::now();
    for (int b = 0; b < 2000 && !fin(m.motor->posicion()); ++b) {
        accion(m.motor->posicion());
        const std::vector<float> s = m.disp->bloque(kBloque);
        for (int i = 0; i < kBloque; ++i) e.izq.push_back(s[2 * static_cast<size_t>(i)]);
        e.posicion.push_back(m.motor->posicion());
        plazo += std::chrono::microseconds(1000000 * kBloque / kTasa);
        std::this_thread::sleep_until(plazo);
    }
}

struct Ajuste {
    float tono, tempo;
};

// An engine on a fake device run in real time, with the bursts loaded and
// the key and tempo set; null when the fixture or the load failed.
std::unique_ptr<MotorFalso> con_rafagas(Ajuste a, bool sin_trabajador = false) {
    GuionDispositivo guion;
    guion.tiempo_real = true;
    auto m = std::make_unique<MotorFalso>(guion, sin_trabajador);
    const std::string ruta = rafagas();
    if (ruta.empty() || !m->motor->cargar_pista(0, ruta)) return nullptr;
    m->motor->fijar_tono(a.tono);
    m->motor->fijar_tempo(a.tempo);
    return m;
}

// Playing from the start, then seeking from just before the first burst
// (the ring then holds it) to 2.5 s: the first burst is never heard, the
// second is heard where the positions put 3.01 s (its centroid), within one
// period, and no position after the seek falls back to before it (the
// stage's start delay, at most 40 ms, may stand before the target).
TEST(MotorAdelanto, LoOidoEstaDondeDiceLaPosicionYUnaBusquedaTiraLoHechoAntes) {
    for (const Ajuste a : {Ajuste{3.0f, 0.8f}, Ajuste{-5.0f, 1.25f}, Ajuste{0.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "key " << a.tono << " tempo " << a.tempo);
        const auto motor = con_rafagas(a);
        ASSERT_TRUE(motor);
        MotorFalso& m = *motor;
        ASSERT_TRUE(m.motor->adelanto().en_hilo());
        m.motor->reproducir();

        Escucha e;
        int bloque_busqueda = -1;
        escuchar(
            m, e, [](double p) { return p > 3.3; },
            [&](double p) {
                if (bloque_busqueda < 0 && p >= 0.975) {
                    m.motor->buscar(2.5);
                    bloque_busqueda = e.bloques();
                }
            });
        ASSERT_GT(bloque_busqueda, 0);
        ASSERT_GT(e.posicion.back(), 3.3);
        const int64_t desde = static_cast<int64_t>(bloque_busqueda) * kBloque;
        for (int b = bloque_busqueda; b < e.bloques(); ++b) {
            ASSERT_GE(e.posicion[static_cast<size_t>(b)], 2.45) << "block " << b;
        }
        // Nothing of the first burst before the second one's window.
        int64_t ventana = desde;
        while (e.tiempo(ventana) < 2.9) ++ventana;
        EXPECT_LT(e.centro(desde, ventana), 0.0) << "something made before the seek was heard";
        const double c = e.centro(ventana, static_cast<int64_t>(e.izq.size()));
        ASSERT_GE(c, 0.0);
        EXPECT_NEAR(e.tiempo(static_cast<int64_t>(c)), 3.01, static_cast<double>(kBloque) / kTasa);
    }
}

// A take armed while the song plays ahead starts at the song time of the
// block it begins in, with the key and tempo that block was made at, not at
// those of the chunks still waiting to be played.
TEST(MotorAdelanto, LaTomaLlevaElTiempoYLosAjustesDeLoQueSono) {
    const auto motor = con_rafagas({2.0f, 0.9f}, true);
    ASSERT_TRUE(motor);
    MotorFalso& m = *motor;
    m.motor->reproducir();
    Escucha e;
    escuchar(
        m, e, [](double p) { return p > 0.5; }, [](double) {});
    // The new key is set and the take armed in one go: the take's first
    // block is still one made at +2 (the ring is ahead of it).
    const double antes = m.motor->posicion();
    m.motor->fijar_tono(-4.0f);
    m.motor->trabajador().toma_iniciar(1, "");
    const vn::Compartido& c = m.motor->compartido();
    escuchar(
        m, e, [&](double) { return c.tomas.load() > 0; }, [](double) {});
    ASSERT_EQ(c.tomas.load(), 1);
    EXPECT_EQ(c.toma_transposicion.load(), 2.0);
    EXPECT_FLOAT_EQ(static_cast<float>(c.toma_tempo.load()), 0.9f);
    EXPECT_NEAR(c.toma_inicio_s.load(), antes, 0.0001);
    // The change is a discontinuity once it is heard, which ends the take.
    const int32_t cortes = c.cortes.load();
    escuchar(
        m, e, [&](double) { return c.cortes.load() > cortes; }, [](double) {});
    EXPECT_GT(c.cortes.load(), cortes);
    EXPECT_GE(c.corte_toma.load(), c.toma_reloj.load());
}

// A device catching up on late periods calls back many times in a row,
// faster than the thread of its own makes chunks: the callback then makes
// them itself, and the song goes on without a stall, frame after frame.
TEST(MotorAdelanto, UnDispositivoQueSeRecuperaNoSeQuedaSinCancion) {
    const auto motor = con_rafagas({3.0f, 1.0f}, true);
    ASSERT_TRUE(motor);
    MotorFalso& m = *motor;
    ASSERT_TRUE(m.hasta_que_suene());
    const vn::Compartido& c = m.motor->compartido();
    const int64_t atascos = c.atascos.load();
    const int32_t cortes = c.cortes.load();
    const double desde = m.motor->posicion();
    for (int b = 0; b < 120; ++b) m.disp->bloque(kBloque);
    EXPECT_EQ(c.atascos.load(), atascos);
    EXPECT_EQ(c.cortes.load(), cortes);
    EXPECT_NEAR(m.motor->posicion() - desde, 120.0 * kBloque / kTasa, 0.002);
}

}  // namespace
