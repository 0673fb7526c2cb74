// The engine refuses a calibration when its device has no microphone. The
// null device is always duplex, so a device of our own that opens only for
// output stands in for a computer without a microphone.
#include <gtest/gtest.h>

#include <memory>

#include "motor/dispositivo.h"
#include "motor/motor.h"

namespace {

class DispositivoSinMicro final : public vn::Dispositivo {
  public:
    explicit DispositivoSinMicro(bool abre_salida) : abre_salida_(abre_salida) {}
    bool iniciar() override { return true; }
    bool abrir(const vn::ConfigDispositivo&, bool duplex) override {
        return !duplex && abre_salida_;
    }
    bool arrancar() override { return true; }  // no callback ever runs: nothing to drive
    void cerrar() override {}

  private:
    bool abre_salida_;
};

}  // namespace

TEST(CalibracionMotor, UnaSalidaSinMicroRechazaLaCalibracion) {
    vn::Motor motor(48000, true, std::make_unique<DispositivoSinMicro>(true));
    EXPECT_TRUE(motor.iniciar());
    EXPECT_EQ(motor.error(), "sin micro: solo reproducción");
    EXPECT_FALSE(motor.calibrar_iniciar());
    EXPECT_EQ(motor.error(), "no hay micro para calibrar");
    double lat = 1, disp = 1;
    EXPECT_EQ(motor.calibrar_estado(&lat, &disp), -2);  // the state is unchanged
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(disp, 0.0);
}

TEST(CalibracionMotor, SinDispositivoAbiertoTambienSeRechaza) {
    vn::Motor motor(48000, true, std::make_unique<DispositivoSinMicro>(false));
    EXPECT_FALSE(motor.iniciar());
    EXPECT_EQ(motor.error(), "no se pudo abrir la salida de audio");
    EXPECT_FALSE(motor.calibrar_iniciar());
    EXPECT_EQ(motor.error(), "no hay micro para calibrar");
    EXPECT_EQ(motor.calibrar_estado(nullptr, nullptr), -2);
}
