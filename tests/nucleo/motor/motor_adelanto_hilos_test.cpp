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

// A take armed right after a change of key (made while paused, or while the
// song plays ahead of the callback) begins on the next block, made at the
// new key, with that block's song time and the new settings; the change's
// cut falls on that very block, so the take runs on. Before, the chunks made
// ahead at the old key played first: the take began at the old key and the
// cut ended it 40 ms later.
class MotorAdelantoCambio : public testing::TestWithParam<bool> {};

TEST_P(MotorAdelantoCambio, UnaTomaArmadaTrasUnCambioDeTonoEmpiezaEnElNuevoYNoSeCorta) {
    const bool en_pausa = GetParam();
    const auto motor = con_rafagas({2.0f, 0.9f});
    ASSERT_TRUE(motor);
    MotorFalso& m = *motor;
    m.motor->reproducir();
    Escucha e;
    escuchar(
        m, e, [](double p) { return p > 0.5; }, [](double) {});
    if (en_pausa) {
        m.motor->pausar();
        // Paused, the thread of its own fills the ring at the old key.
        for (int b = 0; b < 10; ++b) m.disp->bloque(kBloque);
    }
    const vn::Compartido& c = m.motor->compartido();
    m.motor->fijar_tono(-4.0f);
    m.motor->trabajador().toma_iniciar(1, "");
    if (en_pausa) {
        // The change is taken while paused; the take waits for the song.
        for (int b = 0; b < 10; ++b) m.disp->bloque(kBloque);
        EXPECT_EQ(c.tomas.load(), 0);
        m.motor->reproducir();
    }
    const double antes = m.motor->posicion();
    int bloques = 0;
    escuchar(
        m, e, [&](double) { return c.tomas.load() > 0 || bloques++ > 5; }, [](double) {});
    ASSERT_EQ(c.tomas.load(), 1);
    EXPECT_EQ(bloques, 1) << "the change was heard late";
    EXPECT_EQ(c.toma_transposicion.load(), -4.0);
    EXPECT_FLOAT_EQ(static_cast<float>(c.toma_tempo.load()), 0.9f);
    // The song time of the take's first frame: the stage starts again at the
    // frame that was to be played next.
    EXPECT_NEAR(c.toma_inicio_s.load(), antes, 1.0 / kTasa);
    EXPECT_EQ(c.corte_reloj.load(), c.toma_reloj.load());
    // Half a second of song later the take still runs, uncut.
    const double inicio = m.motor->posicion();
    escuchar(
        m, e, [&](double p) { return p > inicio + 0.5; }, [](double) {});
    EXPECT_EQ(c.corte_toma.load(), -1);
    EXPECT_TRUE(m.motor->trabajador().toma_activa());
}

INSTANTIATE_TEST_SUITE_P(MotorAdelanto, MotorAdelantoCambio, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "en_pausa" : "sonando";
                         });

// A stem's gain set to 0 while the song plays through the bypassed stage is
// heard at once: the next block ramps down from the gain that was heard (no
// step), the one after it is silent, and the published position goes on
// frame after frame, as if nothing had been made again. Before, the four
// chunks made ahead played at the old gain.
TEST(MotorAdelanto, UnaGananciaSeOyeEnUnPeriodoSinSaltoNiCambioDePosicion) {
    GuionDispositivo guion;
    guion.tiempo_real = true;
    MotorFalso m(guion);
    const std::string ruta =
        fixture("motor_adelanto_tono.wav", "sox -R -n -r 48000 -c 2 -b 16 {} synth 4 sine 500");
    ASSERT_TRUE(m.motor->cargar_pista(0, ruta));
    ASSERT_TRUE(m.hasta_que_suene());
    Escucha e;
    escuchar(
        m, e, [](double p) { return p > 0.5; }, [](double) {});
    const int cambio = e.bloques();
    m.motor->fijar_ganancia(0, 0.0f);
    escuchar(
        m, e, [&](double) { return e.bloques() >= cambio + 3; }, [](double) {});
    auto pico = [&](int b) {
        float x = 0.0f;
        for (int i = 0; i < kBloque; ++i)
            x = std::max(x, std::abs(e.izq[static_cast<size_t>(b * kBloque + i)]));
        return x;
    };
    EXPECT_GT(pico(cambio - 1), 0.9f);  // before the change
    // Ramped from where the song stood: the first frames still at full level.
    EXPECT_GT(pico(cambio), 0.9f);
    const float ultimo = std::abs(e.izq[static_cast<size_t>((cambio + 1) * kBloque - 1)]);
    EXPECT_LT(ultimo, 0.01f);
    EXPECT_LT(pico(cambio + 1), 1e-6f);
    for (int b = cambio - 2; b < cambio + 3; ++b) {
        EXPECT_NEAR(e.posicion[static_cast<size_t>(b)] - e.posicion[static_cast<size_t>(b - 1)],
                    static_cast<double>(kBloque) / kTasa, 1e-9)
            << "block " << b;
    }
    EXPECT_GE(m.motor->adelanto().rebobinados(), 1);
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
