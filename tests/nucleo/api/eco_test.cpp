// Echo cancellation through the exported functions on the null device's
// test loopback: the song played by the engine returns to its microphone
// after the round trip through a room; the recorded take is the cleaned
// microphone. Two engines play the same song at once, one with the
// canceller and one without, so the echo before and after can be compared
// sample for sample, and the canceller's own estimate set against it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "soporte/eco_senales.h"
#include "soporte/motor_espera.h"
#include "velisto_nucleo.h"

using namespace std::chrono_literals;
using namespace velisto::prueba;

namespace {

Manejador* crearConLazo(const std::string& lazo) {
    ::setenv("VELISTO_NULO_LAZO", lazo.c_str(), 1);
    Manejador* m = vn_crear(48000, 1);
    ::unsetenv("VELISTO_NULO_LAZO");
    return m;
}

struct Sesion {
    Manejador* m = nullptr;
    std::string wav;
    std::vector<float> estimacion;  // vn_eco_atenuacion every 0.25 s
};

void empezar(Sesion& s, const std::string& lazo, bool eco, double latencia,
             const std::string& pista, const std::string& wav) {
    s.m = crearConLazo(lazo);
    ASSERT_NE(s.m, nullptr);
    s.wav = wav;
    ASSERT_EQ(vn_cargar_pista(s.m, 0, pista.c_str()), 0) << vn_ultimo_error(s.m);
    vn_fijar_latencia(s.m, latencia);
    vn_eco(s.m, eco ? 1 : 0);
    ASSERT_EQ(vn_toma_iniciar(s.m, 1, wav.c_str()), 0);
    vn_reproducir(s.m);
}

void terminar(Sesion& s) {
    vn_toma_parar(s.m);
    // The take's file is complete only once the worker has closed it.
    EXPECT_TRUE(esperar([&] { return vn_toma_activa(s.m) == 0; }));
    vn_destruir(s.m);
    s.m = nullptr;
}

}  // namespace

TEST(EcoApi, AtenuacionEnElLazoYSuEstimacion) {
    const std::string pista = rutaAcompanamiento();
    ASSERT_FALSE(pista.empty());
    const std::string dir = carpetaTemporal("eco_api");
    // The song changes character at 6 s: another accompaniment follows.
    const std::string mezcla =
        fixture("eco_acompanamiento_cambio.wav", "sox -R '" + pista + "' -p trim 0 6 | sox -R - '" +
                                                     rutaAcompanamientoOtro() + "' {} 2>/dev/null");
    ASSERT_FALSE(mezcla.empty());
    struct Sala {
        const char* nombre;
        const char* lazo;
        std::string pista;
    };
    const Sala salas[] = {
        {"corta", "retardo_ms=100,ganancia=0.5,eco=0.2,sala_ms=60,ruido=0.0002", pista},
        {"larga", "retardo_ms=100,ganancia=0.5,eco=0.15,sala_ms=250,ruido=0.0002", pista},
        {"cambio", "retardo_ms=100,ganancia=0.5,eco=0.2,sala_ms=60,ruido=0.0002", mezcla},
    };
    constexpr int kSalas = 3;
    Sesion sin[kSalas], con[kSalas];
    for (int i = 0; i < kSalas; ++i) {
        empezar(sin[i], salas[i].lazo, false, 0.1, salas[i].pista,
                dir + "/sin" + std::to_string(i) + ".wav");
        empezar(con[i], salas[i].lazo, true, 0.1, salas[i].pista,
                dir + "/con" + std::to_string(i) + ".wav");
    }
    // 11 s of the 12 s song, sampling each engine's estimate as the
    // application would, every 0.25 s of its song. Each engine is followed by
    // its own position, not by sleeping nor by the others': on a loaded
    // machine the engines drift apart (a null device more than 0.5 s late
    // starts counting again), and one waited for would let another reach
    // the end of the song, which ends its take. Each take is checked, and
    // stopped, when its own engine has played 11 s.
    constexpr int kMarcas = 44;
    int activas = 0;
    bool suenan = true;
    const auto limite = std::chrono::steady_clock::now() + 60s;
    int pendientes = kSalas;
    while (pendientes > 0 && (suenan = std::chrono::steady_clock::now() < limite)) {
        for (Sesion& s : con) {
            if (static_cast<int>(s.estimacion.size()) == kMarcas) continue;
            const double posicion = vn_posicion(s.m);
            while (static_cast<int>(s.estimacion.size()) < kMarcas &&
                   posicion >= 0.25 * static_cast<double>(s.estimacion.size() + 1))
                s.estimacion.push_back(vn_eco_atenuacion(s.m));
            if (static_cast<int>(s.estimacion.size()) == kMarcas) {
                activas += vn_toma_activa(s.m);
                vn_toma_parar(s.m);
                --pendientes;
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    // The engines are freed before a failed check returns.
    for (int i = 0; i < kSalas; ++i) {
        terminar(sin[i]);
        terminar(con[i]);
    }
    ASSERT_TRUE(suenan) << "the songs must play on";
    ASSERT_EQ(activas, kSalas) << "the take must not have been cut";

    for (int i = 0; i < kSalas; ++i) {
        const auto eco = leerMono(sin[i].wav);
        const auto limpio = leerMono(con[i].wav);
        ASSERT_GT(eco.size(), 10 * kTasaEco);
        ASSERT_GT(limpio.size(), 10 * kTasaEco);
        const size_t desde = 7 * kTasaEco, hasta = 10 * kTasaEco;
        const double lograda =
            decibelios(energia(eco, desde, hasta), energia(limpio, desde, hasta));
        // The estimate at the end of the window against what was achieved
        // over its last half second.
        const double reciente = decibelios(energia(eco, hasta - kTasaEco / 2, hasta),
                                           energia(limpio, hasta - kTasaEco / 2, hasta));
        const double estimada = con[i].estimacion[39];  // ~10 s
        EXPECT_GE(lograda, 20.0) << salas[i].nombre;
        EXPECT_NEAR(estimada, reciente, 3.0) << salas[i].nombre;
        std::printf("%s: achieved %.1f dB over 7-10 s, %.1f dB over 9.5-10 s; estimate %.1f dB\n",
                    salas[i].nombre, lograda, reciente, estimada);
        std::printf("  estimate / achieved over each 0.25 s:");
        for (size_t k = 0; k < con[i].estimacion.size(); ++k) {
            const size_t b = (k + 1) * kTasaEco / 4;
            std::printf(" %.0f/%.0f", con[i].estimacion[k],
                        decibelios(energia(eco, b - kTasaEco / 4, b),
                                   energia(limpio, b - kTasaEco / 4, b)));
        }
        std::printf("\n");
        EXPECT_EQ(vn_eco_atenuacion(nullptr), 0.0f);
    }
}
