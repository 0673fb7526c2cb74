// A calibration run end to end, with the device callback and the worker
// simulated the way the engine drives them: blocks of device frames whose
// output comes back as the microphone after a round trip, a voice buffer
// the worker trims, and the trigger each cycle.
#include "calibracion/calibrador.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

constexpr int32_t R = 48000;
constexpr double kDesfase = 37.0 / R;  // the detector's onset inside a clean click

struct Simulacion {
    explicit Simulacion(int64_t retardo) : linea(static_cast<size_t>(retardo), 0.0f) {}

    vn::Calibrador cal{R};
    int64_t reloj = 0, inicio_clics = -1;
    std::deque<float> linea;  // the round trip
    std::vector<float> voz;   // the worker's voice buffer
    int64_t voz_base = 0, capturadas = 0;
    bool proteger_calibracion = true;  // the trim keeps a pending run's samples
    float ganancia_micro = 0.5f;
    int inicios = 0;

    // One device block of n frames, then one worker cycle.
    void bloque(int32_t n) {
        std::vector<float> izq(static_cast<size_t>(n), 0.0f), der(izq);
        if (cal.tomar_solicitud(reloj, inicio_clics)) ++inicios;
        if (vn::Calibrador::sonando(inicio_clics))
            cal.clics_bloque(reloj, inicio_clics, izq.data(), der.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            linea.push_back(0.5f * (izq[static_cast<size_t>(i)] + der[static_cast<size_t>(i)]));
            voz.push_back(ganancia_micro * linea.front());
            linea.pop_front();
        }
        reloj += n;
        capturadas += n;
        // The worker's trim: to 3 s once past 4 s, never past a pending run.
        if (static_cast<int64_t>(voz.size()) > 4 * R) {
            int64_t quitar = static_cast<int64_t>(voz.size()) - 3 * R;
            const int64_t s = cal.inicio();
            if (proteger_calibracion && s >= 0)
                quitar = std::min(quitar, std::max<int64_t>(s - voz_base, 0));
            voz.erase(voz.begin(), voz.begin() + quitar);
            voz_base += quitar;
        }
        cal.disparar(capturadas, voz_base, voz);
    }
    void segundos(double s, int32_t n = 480) {
        for (int64_t f = 0; f < static_cast<int64_t>(s * R); f += n) bloque(n);
    }
};

}  // namespace

TEST(Calibrador, UnaPasadaCompletaMideLaIdaYVuelta) {
    Simulacion sim(9600);  // 200 ms
    double lat = -1, disp = -1;
    EXPECT_EQ(sim.cal.estado(&lat, &disp), -2);
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(disp, 0.0);
    sim.segundos(0.3);
    sim.cal.solicitar();
    EXPECT_EQ(sim.cal.estado(nullptr, nullptr), 0);
    sim.segundos(4.0);
    EXPECT_EQ(sim.cal.estado(&lat, &disp), 0);  // clicks still playing
    EXPECT_GE(sim.cal.inicio(), 0);
    sim.segundos(1.5);
    EXPECT_EQ(sim.cal.estado(&lat, &disp), 1);
    EXPECT_NEAR(lat, 0.2 + kDesfase, 1e-9);
    EXPECT_EQ(disp, 0.0);
    EXPECT_EQ(sim.cal.inicio(), -1);
    EXPECT_EQ(sim.inicios, 1);
}

TEST(Calibrador, RecortarLaVozAntesDelAnalisisHaceFallar) {
    // The fault the trim guard mends: with the buffer cut to 3 s at 4 s the
    // 4.85 s window is never whole, and the run fails keeping old values.
    Simulacion sim(4800);
    sim.cal.solicitar();
    sim.segundos(5.5);
    double lat = 0, disp = 0;
    ASSERT_EQ(sim.cal.estado(&lat, &disp), 1);
    const double buena = lat;
    sim.proteger_calibracion = false;
    sim.cal.solicitar();
    sim.segundos(5.5);
    EXPECT_EQ(sim.cal.estado(&lat, &disp), -1);
    EXPECT_EQ(lat, buena);
    // With the guard back on the same set-up measures again.
    sim.proteger_calibracion = true;
    sim.cal.solicitar();
    sim.segundos(5.5);
    EXPECT_EQ(sim.cal.estado(&lat, &disp), 1);
    EXPECT_NEAR(lat, 0.1 + kDesfase, 1e-9);
}

TEST(Calibrador, UnaPasadaFallidaConservaLosValoresAnteriores) {
    Simulacion sim(2400);
    sim.cal.solicitar();
    sim.segundos(5.5);
    double lat = 0, disp = 0;
    ASSERT_EQ(sim.cal.estado(&lat, &disp), 1);
    const double buena = lat;
    sim.ganancia_micro = 0.0f;  // the microphone hears nothing
    sim.cal.solicitar();
    sim.segundos(5.5);
    EXPECT_EQ(sim.cal.estado(&lat, &disp), -1);
    EXPECT_EQ(lat, buena);
    EXPECT_EQ(disp, 0.0);
}

TEST(Calibrador, PedirOtraVezReiniciaLosClicsYSigueEnCurso) {
    Simulacion sim(14400);  // 300 ms
    sim.cal.solicitar();
    sim.segundos(3.0);
    sim.cal.solicitar();
    // The first run's window would end 4.85 s after its start; the state
    // stays 0 until the second run's window is complete.
    for (int i = 0; i < 30; ++i) {
        sim.segundos(0.2);
        if (sim.reloj < 3 * R + 232800) {
            EXPECT_EQ(sim.cal.estado(nullptr, nullptr), 0);
        }
    }
    double lat = 0;
    EXPECT_EQ(sim.cal.estado(&lat, nullptr), 1);
    EXPECT_NEAR(lat, 0.3 + kDesfase, 1e-9);
    EXPECT_EQ(sim.inicios, 2);
}

TEST(Calibrador, LosClicsCaenEnSuSitioConCualquierBloque) {
    const auto plan = vn::PlanClics::para(R);
    const auto clic = vn::generar_clic(R);
    for (int32_t n : {1024, 480, 37}) {
        vn::Calibrador cal(R);
        int64_t inicio = -1, reloj = 1000;
        cal.solicitar();
        std::vector<float> todo;
        int64_t fin = -1;
        while (reloj < 1000 + plan.ventana + 3000) {
            std::vector<float> izq(static_cast<size_t>(n), 0.0f), der(izq);
            cal.tomar_solicitud(reloj, inicio);
            const bool sonaba = vn::Calibrador::sonando(inicio);
            if (sonaba) cal.clics_bloque(reloj, inicio, izq.data(), der.data(), n);
            if (sonaba && inicio < 0) fin = reloj + n;
            for (int32_t i = 0; i < n; ++i) {
                ASSERT_EQ(izq[static_cast<size_t>(i)], der[static_cast<size_t>(i)]);
                todo.push_back(izq[static_cast<size_t>(i)]);
            }
            reloj += n;
        }
        // The run ends with the block that covers the whole window.
        EXPECT_GE(fin - 1000, plan.ventana) << n;
        EXPECT_LT(fin - 1000 - n, plan.ventana) << n;
        std::vector<float> esperado(todo.size(), 0.0f);
        for (int k = 0; k < 8; ++k)
            for (size_t i = 0; i < clic.size(); ++i)
                esperado[static_cast<size_t>(plan.posicion(k)) + i] = clic[i];
        EXPECT_EQ(todo, esperado) << n;
    }
}
