// The round trip the sound server's device keeps the microphone at, worked
// out from one reading of both streams' timing: which index, latency and
// moment counts which way, and a server that drops captured samples without
// sending them (PipeWire's pulse server, after a stall of ours).
#include "motor/dispositivo_pulse.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTasa = 48000;
constexpr int64_t kRecibidas = 89520;
constexpr int64_t kDesfase = 12000;

// Frame 100000 played, 480 of them (10 ms) still in the sink; 90000
// microphone samples captured, 480 of them still with the server; the
// monitor's sink 240 frames (5 ms) behind; both read at the same moment.
// The sample captured now is number 89520 + 480 - 240 = 89760, handed out
// as engine frame 101760, while frame 99520 is heard: D = 2240.
vn::DispositivoPulse::Tiempos base() {
    vn::DispositivoPulse::Tiempos t;
    t.salida_leido = 100000 * 8;
    t.salida_demora_us = 10000;
    t.salida_momento_us = 5'000'000;
    t.entrada_escrito = 90000 * 4;
    t.entrada_leido = kRecibidas * 4;
    t.entrada_fuente_us = 0;
    t.entrada_monitor_us = 5000;
    t.entrada_momento_us = 5'000'000;
    return t;
}

struct Caso {
    const char* nombre;
    void (*cambiar)(vn::DispositivoPulse::Tiempos&, int64_t& recibidas);
    int64_t d;
};

class IdaYVuelta : public testing::TestWithParam<Caso> {};

TEST_P(IdaYVuelta, SaleDeLaLecturaDeAmbosFlujos) {
    vn::DispositivoPulse::Tiempos t = base();
    int64_t recibidas = kRecibidas;
    GetParam().cambiar(t, recibidas);
    EXPECT_EQ(vn::DispositivoPulse::ida_y_vuelta_de(t, recibidas, kDesfase, kTasa), GetParam().d);
}

INSTANTIATE_TEST_SUITE_P(
    Lecturas, IdaYVuelta,
    testing::Values(Caso{"tal_cual", [](auto&, int64_t&) {}, 2240},
                    // Everything has reached us: the same sample, counted on our side.
                    Caso{"todo_recibido",
                         [](auto& t, int64_t& r) {
                             r += 480;
                             t.entrada_leido += 480 * 4;
                         },
                         2240},
                    // More playback queued in the sink: the frame heard is older.
                    Caso{"mas_cola_de_salida",
                         [](auto& t, int64_t&) { t.salida_demora_us += 20000; }, 3200},
                    // The record side read 1 ms before playback: its sample is carried
                    // on to the playback reading's moment.
                    Caso{"lecturas_en_momentos_distintos",
                         [](auto& t, int64_t&) { t.entrada_momento_us -= 1000; }, 2288},
                    // The server dropped 4800 captured samples from its queue for us
                    // and counted them in both its indexes, sending neither them nor a
                    // hole: they never reach us, so by our count the round trip stays.
                    // Counted from its write index it would read 4800 frames (100 ms)
                    // longer, and the shift that took that back would leave every later
                    // take 100 ms early.
                    Caso{"el_servidor_tira_muestras_sin_enviarlas",
                         [](auto& t, int64_t&) {
                             t.entrada_escrito += 4800 * 4;
                             t.entrada_leido += 4800 * 4;
                         },
                         2240}),
    [](const testing::TestParamInfo<Caso>& i) { return i.param.nombre; });

}  // namespace
