// The device callback allocates nothing and takes no lock, in every state
// it can be driven into: three Opus stems playing through a shifted stage
// with the formant voice, monitoring, tap and external input on, a take
// beginning, a seek, a key change, the calibration clicks.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "soporte/fixtures.h"
#include "soporte/motor_dispositivo_falso.h"
#include "soporte/motor_vigilancia.h"

using velisto::prueba::fixture;
using velisto::prueba::MotorFalso;
using velisto::prueba::Vigilar;

namespace {

std::string pista_opus(const std::string& nombre, int hz) {
    return fixture(nombre, "sox -R -n -r 48000 -c 2 -b 16 -t wav - synth 6 sine " +
                               std::to_string(hz) + " gain -9 | opusenc --quiet --serial 1 - {}");
}

// The watch itself sees what it must catch.
TEST(MotorTiempoReal, LaVigilanciaVeReservasYCerrojos) {
    if (!VIGILANCIA_DISPONIBLE) GTEST_SKIP() << "a sanitizer owns the allocator";
    std::mutex cerrojo;
    Vigilar v;
    auto* p = new std::vector<int>(100);
    { std::lock_guard<std::mutex> l(cerrojo); }
    const int64_t reservas = v.reservas(), cerrojos = v.cerrojos();
    delete p;
    EXPECT_GE(reservas, 2);
    EXPECT_EQ(cerrojos, 1);
}

// Both ways of making the song: by the callback itself (a device with no set
// pace) and ahead on a thread of its own (a real-time device, run here once
// per period).
class MotorTiempoRealModo : public testing::TestWithParam<bool> {};

TEST_P(MotorTiempoRealModo, ElRetornoNoReservaNiBloquea) {
    if (!VIGILANCIA_DISPONIBLE) GTEST_SKIP() << "a sanitizer owns the allocator";
    velisto::prueba::GuionDispositivo guion;
    guion.tiempo_real = GetParam();
    MotorFalso m(guion);
    vn::Motor& motor = *m.motor;
    ASSERT_EQ(motor.adelanto().en_hilo(), GetParam());
    for (int p = 0; p < 3; ++p) {
        ASSERT_TRUE(motor.cargar_pista(
            p, pista_opus("motor_pista" + std::to_string(p) + ".opus", 220 * (p + 1))));
        motor.fijar_ganancia(p, 0.8f);
    }
    motor.fijar_tono(2.0f);
    motor.fijar_tempo(1.1f);
    motor.fijar_formantes(true);
    motor.fijar_retorno(0.5f);
    motor.derivacion(true);
    ASSERT_TRUE(m.hasta_que_suene());
    m.disp->bloque(480);  // the shifted stage primes here, outside the watch

    std::vector<float> salida(2 * 1500), micro(1500, 0.1f), externo(48000, 0.05f);
    std::vector<float> tap(48000);
    int64_t reservas = 0, cerrojos = 0;
    auto bloques = [&](int n, int32_t tramas) {
        for (int i = 0; i < n; ++i) {
            Vigilar v;
            vn::Motor::retorno(&motor, salida.data(), micro.data(), tramas);
            reservas += v.reservas();
            cerrojos += v.cerrojos();
            if (GetParam()) std::this_thread::sleep_for(std::chrono::microseconds(tramas * 20));
        }
    };
    motor.trabajador().toma_iniciar(1, "");
    bloques(20, 480);
    EXPECT_EQ(motor.compartido().tomas.load(), 1);
    motor.fijar_tono(-3.0f);  // reconfigures the stage
    bloques(10, 1500);        // split into 1024 + 476
    motor.micro_externo(true);
    motor.micro_externo_escribir(externo.data(), 6000);
    bloques(30, 480);  // primes, reads, runs dry
    EXPECT_GE(motor.micro_externo_huecos(), 1);
    motor.leer_derivacion(tap.data(), 48000);
    ASSERT_TRUE(motor.calibrar_iniciar());
    bloques(10, 480);
    motor.buscar(0.5);
    bloques(10, 480);
    EXPECT_EQ(reservas, 0);
    EXPECT_EQ(cerrojos, 0);
}

INSTANTIATE_TEST_SUITE_P(Modos, MotorTiempoRealModo, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "adelantado" : "en_el_retorno";
                         });

}  // namespace
