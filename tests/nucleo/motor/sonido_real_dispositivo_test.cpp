// The engine on the real devices, reached through a sound server without
// hardware whose null sink's monitor is a microphone that hears the output:
// the sound server's own device (PulseAudio's protocol) and PortAudio, the
// fallback, through ALSA's pulse plugin. The test command's sound-server
// stage starts that server and sets VELISTO_SONIDO_REAL; anywhere else these
// tests skip.
//
// What is checked: the round trip that calibration measures stays where it
// was after the device's thread is held still (as on a starved machine, or
// a stopped process) and the output underruns, also when the server asks
// for periods of its own; and the engine's callback allocates nothing and
// takes no lock on the real device.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "motor/dispositivo_portaudio.h"
#include "motor/dispositivo_pulse.h"
#include "motor/motor.h"
#include "soporte/fixtures.h"
#include "soporte/motor_espera.h"
#include "soporte/motor_vigilancia.h"
#include "toma/trabajador.h"

using velisto::prueba::esperar;
using velisto::prueba::fixture;

namespace {

constexpr int32_t kTasa = 48000;

class SonidoRealDispositivo : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("VELISTO_SONIDO_REAL") == nullptr)
            GTEST_SKIP() << "no sound server started by the test command";
    }
};

struct Calibracion {
    int32_t estado = 0;
    double latencia = 0.0;  // seconds
};

Calibracion calibrar(vn::Motor& m) {
    Calibracion c;
    if (!m.calibrar_iniciar()) return c;
    double dispersion = 0.0;
    esperar([&] { return (c.estado = m.calibrar_estado(&c.latencia, &dispersion)) != 0; }, 60000);
    return c;
}

// A stall of the loop thread, then the wait until the device has measured
// the round trip on its target again (the correction made).
void detener_y_esperar(vn::DispositivoPulse& d, int ms) {
    const int64_t vaciados = d.vaciados();
    d.retener(ms);
    const int64_t medidas = d.medidas();
    const int64_t tolerancia = kTasa / 1000;
    ASSERT_TRUE(esperar([&] {
        return d.vaciados() > vaciados && d.medidas() > medidas + 2 &&
               std::llabs(d.ida_y_vuelta() - d.objetivo()) <= tolerancia;
    }));
}

// The server's own period (0: the engine's 10 ms), as PipeWire imposes
// 1024 frames on virtual machines.
class SonidoRealPulse : public SonidoRealDispositivo,
                        public testing::WithParamInterface<int32_t> {};

TEST_P(SonidoRealPulse, LaIdaYVueltaNoSeMueveTrasUnaParadaDelHilo) {
    vn::DispositivoPulse::Opciones o;
    o.periodo_servidor = GetParam();
    auto d = std::make_unique<vn::DispositivoPulse>(o);
    vn::DispositivoPulse& disp = *d;
    vn::Motor m(kTasa, false, std::move(d));
    ASSERT_TRUE(m.iniciar()) << m.error();
    ASSERT_TRUE(m.duplex());
    const Calibracion antes = calibrar(m);
    ASSERT_EQ(antes.estado, 1);
    std::printf("periodo del servidor %d: ida y vuelta %.2f ms, pedido mayor %lld tramas\n",
                GetParam(), antes.latencia * 1e3, static_cast<long long>(disp.pedido_max()));
    if (GetParam() > 0) {
        EXPECT_GE(disp.pedido_max(), GetParam());
    }
    for (const int ms : {1000, 3000}) {
        SCOPED_TRACE(testing::Message() << "held " << ms << " ms");
        ASSERT_NO_FATAL_FAILURE(detener_y_esperar(disp, ms));
        const Calibracion despues = calibrar(m);
        ASSERT_EQ(despues.estado, 1);
        EXPECT_NEAR(despues.latencia, antes.latencia, 0.001);
    }
    // The stalls underran the output and were taken back by shifts of the
    // microphone, not by a new stream.
    EXPECT_GE(m.compartido().realineos.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Periodos, SonidoRealPulse, testing::Values(0, 1024),
                         [](const testing::TestParamInfo<int32_t>& i) {
                             return "periodo_" + std::to_string(i.param);
                         });

// The sound server's device around a watch on the engine's callback: what
// libpulse does on the same thread is its own, what the engine does must
// neither allocate nor lock.
class DispositivoVigilado final : public vn::Dispositivo {
  public:
    explicit DispositivoVigilado(std::unique_ptr<vn::Dispositivo> real) : real_(std::move(real)) {}
    bool iniciar() override { return real_->iniciar(); }
    bool abrir(const vn::ConfigDispositivo& config, bool duplex) override {
        motor_ = config;
        vn::ConfigDispositivo propia = config;
        propia.retorno = &DispositivoVigilado::retorno;
        propia.usuario = this;
        return real_->abrir(propia, duplex);
    }
    bool arrancar() override { return real_->arrancar(); }
    void cerrar() override { real_->cerrar(); }

    std::atomic<int64_t> llamadas{0}, reservas{0}, cerrojos{0};

  private:
    static void retorno(void* u, float* salida, const float* entrada, int32_t tramas) {
        auto* d = static_cast<DispositivoVigilado*>(u);
        velisto::prueba::Vigilar v;
        d->motor_.retorno(d->motor_.usuario, salida, entrada, tramas);
        d->reservas.fetch_add(v.reservas(), std::memory_order_relaxed);
        d->cerrojos.fetch_add(v.cerrojos(), std::memory_order_relaxed);
        d->llamadas.fetch_add(1, std::memory_order_relaxed);
    }
    std::unique_ptr<vn::Dispositivo> real_;
    vn::ConfigDispositivo motor_;
};

TEST_F(SonidoRealDispositivo, ElRetornoNoReservaNiBloqueaEnElServidor) {
    if (!VIGILANCIA_DISPONIBLE) GTEST_SKIP() << "a sanitizer owns the allocator";
    auto d = std::make_unique<DispositivoVigilado>(std::make_unique<vn::DispositivoPulse>());
    DispositivoVigilado& disp = *d;
    vn::Motor m(kTasa, false, std::move(d));
    ASSERT_TRUE(m.iniciar()) << m.error();
    for (int p = 0; p < 3; ++p) {
        const std::string ruta = fixture("sonido_real_pista" + std::to_string(p) + ".opus",
                                         "sox -R -n -r 48000 -c 2 -b 16 -t wav - synth 8 sine " +
                                             std::to_string(220 * (p + 1)) +
                                             " gain -12 | opusenc --quiet --serial 1 - {}");
        ASSERT_TRUE(m.cargar_pista(p, ruta));
        m.fijar_ganancia(p, 0.6f);
    }
    m.fijar_tono(2.0f);
    m.fijar_formantes(true);
    m.fijar_retorno(0.3f);
    m.eco(true);
    m.trabajador().toma_iniciar(1, "");
    m.reproducir();
    ASSERT_TRUE(esperar([&] { return m.posicion() > 1.0; }));
    m.fijar_tono(-3.0f);
    m.fijar_ganancia(1, 0.0f);
    ASSERT_TRUE(esperar([&] { return m.posicion() > 2.0; }));
    m.buscar(0.5);
    ASSERT_TRUE(esperar([&] { return m.posicion() > 1.0 && m.posicion() < 2.0; }));
    ASSERT_TRUE(m.calibrar_iniciar());
    const int64_t llamadas = disp.llamadas.load();
    ASSERT_TRUE(esperar([&] { return disp.llamadas.load() > llamadas + 100; }));
    EXPECT_EQ(disp.reservas.load(), 0);
    EXPECT_EQ(disp.cerrojos.load(), 0);
}

// PortAudio, the fallback, on ALSA's way to the same server: it opens in
// duplex, a take through it records what plays, and its calibration ends.
// ALSA's pulse plugin runs a thread of its own at normal priority, which a
// loaded machine starves: the microphone then falls behind by hundreds of
// milliseconds at a time, the re-alignment takes it back, and a calibration
// across those steps fails on its spread (the sound server's own device is
// there for that). So whether it ends reliable is printed, not checked.
TEST_F(SonidoRealDispositivo, PortaudioGrabaLoQueSuenaYSuCalibracionTermina) {
    vn::Motor m(kTasa, false, std::make_unique<vn::DispositivoPortaudio>());
    ASSERT_TRUE(m.iniciar()) << m.error();
    ASSERT_TRUE(m.duplex());
    ASSERT_TRUE(m.cargar_pista(0, fixture("sonido_real_cancion.wav",
                                          "sox -R -n -r 48000 -c 2 -b 16 {} synth 6 sine 440 "
                                          "gain -6")));
    m.eco(false);
    const std::string wav = velisto::prueba::carpetaTemporal("sonido_real_pa") + "/toma.wav";
    m.trabajador().toma_iniciar(1, wav);
    m.reproducir();
    ASSERT_TRUE(esperar([&] { return m.posicion() >= 2.0; }));
    m.trabajador().toma_parar();
    ASSERT_TRUE(esperar([&] { return !m.trabajador().toma_activa(); }));
    m.pausar();
    const std::string crudo = velisto::prueba::salidaDe("sox '" + wav + "' -t f32 -");
    std::vector<float> toma(crudo.size() / sizeof(float));
    std::memcpy(toma.data(), crudo.data(), toma.size() * sizeof(float));
    ASSERT_GE(toma.size(), 48000u);
    double energia = 0.0;
    for (size_t i = toma.size() / 2; i < toma.size(); ++i) energia += double(toma[i]) * toma[i];
    EXPECT_GT(std::sqrt(energia / double(toma.size() - toma.size() / 2)), 0.05)
        << "the take is silent";
    const Calibracion c = calibrar(m);
    EXPECT_NE(c.estado, 0);
    std::printf("portaudio: calibracion %d, ida y vuelta %.2f ms\n", c.estado, c.latencia * 1e3);
}

}  // namespace
