// How the engine comes up on each outcome of the device's start, and what an
// output-only device still does.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "soporte/motor_dispositivo_falso.h"
#include "soporte/motor_espera.h"

using velisto::prueba::GuionDispositivo;
using velisto::prueba::MotorFalso;

namespace {

// One scripted start and what the engine must report after it. exito and duplex are separate
// because they can differ: output only is a success without duplex, while a device that opens but
// won't start fails with duplex still true.
struct CasoArranque {
    const char* nombre;
    GuionDispositivo guion;
    bool exito;
    bool duplex;
    const char* error;
};

class Arranque : public ::testing::TestWithParam<CasoArranque> {};

// Building MotorFalso already attempts the start, so the body only reads the outcome. The error
// text is compared on success too: a full duplex start must leave it empty, and an output-only one
// succeeds with a notice in it.
TEST_P(Arranque, ResultadoYTextoDeError) {
    const CasoArranque& c = GetParam();
    MotorFalso m(c.guion);
    EXPECT_EQ(m.arrancado, c.exito);
    EXPECT_EQ(m.motor->duplex(), c.duplex);
    EXPECT_EQ(m.motor->error(), c.error);
    EXPECT_EQ(m.disp->config().tasa, 48000);
    // The period is checked only if the device was opened at least once, while the 48000 rate must
    // be in the configuration on every outcome. 480 frames / 48000 Hz = 10 ms.
    if (m.disp->aperturas > 0) {
        EXPECT_EQ(m.disp->config().periodo, 480);  // 10 ms
    }
}

// The flags are positional. By the results expected here, the first fails the audio system, the
// second the duplex opening, the third the output-only opening tried after it, and the fourth the
// start of an opened device.
INSTANTIATE_TEST_SUITE_P(Motor, Arranque,
                         ::testing::Values(CasoArranque{"duplex", {}, true, true, ""},
                                           CasoArranque{"solo_salida",
                                                        {false, true, false, false},
                                                        true,
                                                        false,
                                                        "sin micro: solo reproducción"},
                                           CasoArranque{"sin_salida",
                                                        {false, true, true, false},
                                                        false,
                                                        false,
                                                        "no se pudo abrir la salida de audio"},
                                           CasoArranque{"sin_sistema",
                                                        {true, false, false, false},
                                                        false,
                                                        false,
                                                        "no se pudo iniciar el audio del sistema"},
                                           CasoArranque{"no_arranca",
                                                        {false, false, false, true},
                                                        false,
                                                        true,
                                                        "no se pudo arrancar el audio"}),
                         [](const auto& i) { return std::string(i.param.nombre); });

// A requested rate of 0, the third argument, selects the default.
TEST(Motor, TasaCeroEsCuarentaYOchoMil) {
    MotorFalso m({}, false, 0);
    EXPECT_EQ(m.motor->tasa(), 48000);
}

TEST(Motor, SoloSalidaRechazaCalibrarYNoMonitoriza) {
    MotorFalso m({false, true, false, false});
    ASSERT_TRUE(m.arrancado);
    EXPECT_FALSE(m.motor->calibrar_iniciar());
    EXPECT_EQ(m.motor->error(), "no hay micro para calibrar");
    double lat = 9, disp = 9;
    // -2 means calibration is not possible here, distinct from 0 (running) and -1 (failed).
    EXPECT_EQ(m.motor->calibrar_estado(&lat, &disp), -2);

    // With the return at full gain, silence shows that there is no microphone signal, not that
    // monitoring is turned down.
    m.motor->fijar_retorno(1.0f);
    for (float v : m.disp->bloque(480)) ASSERT_EQ(v, 0.0f);

    // The external input supplies a microphone all the same.
    std::vector<float> voz(4800, 0.25f);
    m.motor->micro_externo(true);
    ASSERT_EQ(m.motor->micro_externo_escribir(voz.data(), 4800), 4800);
    const std::vector<float> salida = m.disp->bloque(480);
    // The return is still 1.0, so 0.25 comes out unchanged. The block is interleaved stereo, 480 *
    // 2 = 960 values, so 0 and 959 are its first and last samples: the voice fills it from end to
    // end, with no fade.
    EXPECT_FLOAT_EQ(salida[0], 0.25f);
    EXPECT_FLOAT_EQ(salida[959], 0.25f);
}

// The failed start leaves duplex true, so calibration is accepted, unlike on an output-only
// device. No block is ever run, so it stays at 0.
TEST(Motor, CalibracionDeUnDispositivoQueNoArrancoQuedaEnCurso) {
    MotorFalso m({false, false, false, true});
    EXPECT_TRUE(m.motor->calibrar_iniciar());
    double lat = 9, disp = 9;
    EXPECT_EQ(m.motor->calibrar_estado(&lat, &disp), 0);
    // The 9s set above must be overwritten: a running calibration with no earlier result reports
    // zeros.
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(disp, 0.0);
}

}  // namespace

// A device that keeps real time but stops calling back (as a stream stuck
// in a sound server's plugin did, with the calibration at "running" for
// good): the calibration fails once its time is up, keeping the previous
// values, and a new one can be asked for.
TEST(Motor, UnaCalibracionQueElDispositivoNoGrabaFallaAlPlazo) {
    velisto::prueba::GuionDispositivo guion;
    // Nothing in this test calls bloque(), and that is the stall: time passes but no callback
    // records.
    guion.tiempo_real = true;
    MotorFalso m(guion);
    ASSERT_TRUE(m.arrancado);
    m.motor->trabajador().con_plazo_calibracion(std::chrono::milliseconds(200));
    ASSERT_TRUE(m.motor->calibrar_iniciar());
    double lat = 9, disp = 9;
    EXPECT_EQ(m.motor->calibrar_estado(&lat, &disp), 0);
    ASSERT_TRUE(velisto::prueba::esperar([&] { return m.motor->calibrar_estado(&lat, &disp) != 0; },
                                         10000));
    // Asked again after the wait already saw the failure: reading the result does not clear it.
    EXPECT_EQ(m.motor->calibrar_estado(&lat, &disp), -1);
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(disp, 0.0);
    ASSERT_TRUE(m.motor->calibrar_iniciar());
    // Both outputs may be null when only the state is wanted. 0 shows that the new run has
    // replaced the earlier -1.
    EXPECT_EQ(m.motor->calibrar_estado(nullptr, nullptr), 0);
}
