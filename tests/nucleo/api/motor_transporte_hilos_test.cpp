// Transport, gains and the handle's life cycle through the exported
// functions, on the null back end in real time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "soporte/fixtures.h"
#include "soporte/motor_espera.h"
#include "soporte/tuberia.h"
#include "velisto_nucleo.h"

using velisto::prueba::carpetaTemporal;
using velisto::prueba::dormir;
using velisto::prueba::esperar;
using velisto::prueba::fixture;
using velisto::prueba::Manejo;

namespace {

std::string cancion(double segundos) {
    return fixture("motor_api_" + std::to_string(static_cast<int>(segundos * 10)) + ".wav",
                   "sox -R -n -r 48000 -c 2 -b 16 {} synth " + std::to_string(segundos) +
                       " sine 440 gain -12");
}

TEST(MotorApi, ManejadorNuloDaValoresNeutros) {
    EXPECT_STREQ(vn_ultimo_error(nullptr), "");
    EXPECT_EQ(vn_cargar_pista(nullptr, 0, "x"), -1);
    vn_cerrar_pista(nullptr, 0);
    vn_reproducir(nullptr);
    vn_pausar(nullptr);
    vn_buscar(nullptr, 1.0);
    EXPECT_EQ(vn_reproduciendo(nullptr), 0);
    EXPECT_EQ(vn_posicion(nullptr), 0.0);
    EXPECT_EQ(vn_duracion(nullptr), 0.0);
    vn_fijar_ganancia(nullptr, 0, 1);
    vn_fijar_retorno(nullptr, 1);
    vn_fijar_tono(nullptr, 1);
    vn_fijar_tempo(nullptr, 1);
    vn_fijar_formantes(nullptr, 1);
    vn_fijar_latencia(nullptr, 1);
    EXPECT_EQ(vn_calibrar_iniciar(nullptr), -1);
    double l = 7, d = 7;
    EXPECT_EQ(vn_calibrar_estado(nullptr, &l, &d), -1);
    EXPECT_EQ(l, 7.0);
    EXPECT_EQ(vn_referencia(nullptr, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(vn_toma_iniciar(nullptr, 1, nullptr), -1);
    vn_toma_parar(nullptr);
    EXPECT_EQ(vn_toma_activa(nullptr), 0);
    vn_escucha(nullptr, 1);
    VnTrama t[2];
    EXPECT_EQ(vn_leer_tramas(nullptr, t, 2), 0);
    EXPECT_EQ(vn_resultado_toma(nullptr, nullptr, nullptr, 0), -1);
    vn_eco(nullptr, 1);
    EXPECT_EQ(vn_eco_atenuacion(nullptr), 0.0f);
    vn_micro_externo(nullptr, 1);
    float x[4] = {};
    EXPECT_EQ(vn_micro_externo_escribir(nullptr, x, 4), 0);
    EXPECT_EQ(vn_micro_externo_huecos(nullptr), 0);
    vn_derivacion(nullptr, 1);
    EXPECT_EQ(vn_leer_derivacion(nullptr, x, 4), 0);
    vn_destruir(nullptr);
}

TEST(MotorApi, MotorNuevoYErroresDeCarga) {
    Manejo m(vn_crear(0, 1));
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(vn_ultimo_error(m), "");
    double l = 7, d = 7;
    EXPECT_EQ(vn_calibrar_estado(m, &l, &d), -2);
    EXPECT_EQ(l, 0.0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(vn_resultado_toma(m, nullptr, nullptr, 0), -1);
    VnTrama t[1];
    EXPECT_EQ(vn_leer_tramas(m, t, 0), 0);
    EXPECT_EQ(vn_referencia(m, nullptr, -1, nullptr, 0), -1);
    EXPECT_EQ(vn_referencia(m, nullptr, 0, nullptr, 0), 0);

    EXPECT_EQ(vn_cargar_pista(m, 3, cancion(1).c_str()), -1);
    EXPECT_STREQ(vn_ultimo_error(m), "");  // stem 3: the text stays as it was
    const std::string falta = carpetaTemporal("motor_api") + "/no_esta.opus";
    EXPECT_EQ(vn_cargar_pista(m, 0, falta.c_str()), -1);
    EXPECT_EQ(std::string(vn_ultimo_error(m)), "no se puede leer la pista: " + falta);
    // A named pipe is refused with the same error, without blocking.
    const std::string tuberia = carpetaTemporal("motor_api") + "/tuberia.opus";
    ASSERT_TRUE(velisto::prueba::hacerTuberia(tuberia));
    EXPECT_EQ(velisto::prueba::sinBloquear(tuberia,
                                           [&] { return vn_cargar_pista(m, 0, tuberia.c_str()); }),
              -1);
    EXPECT_EQ(std::string(vn_ultimo_error(m)), "no se puede leer la pista: " + tuberia);
    EXPECT_EQ(vn_cargar_pista(m, 0, falta.c_str()), -1);
    EXPECT_EQ(vn_cargar_pista(m, 0, cancion(1).c_str()), 0);
    // A later success does not clear the failure's text.
    EXPECT_EQ(std::string(vn_ultimo_error(m)), "no se puede leer la pista: " + falta);
    EXPECT_NEAR(vn_duracion(m), 1.0, 1e-9);
    vn_cerrar_pista(m, 0);
    EXPECT_EQ(vn_duracion(m), 0.0);
    m.cerrar();
}

// The most recent failure's text wins, whichever thread met it: a take whose
// file cannot be written fails on the worker, a stem that cannot be read on
// the caller's thread afterwards. Before, the worker's older failure was
// copied over the newer one when the text was read.
TEST(MotorApi, ElErrorMasRecienteGanaAlDeUnaTomaSinArchivo) {
    Manejo m(vn_crear(48000, 1));
    ASSERT_EQ(vn_cargar_pista(m, 0, cancion(4).c_str()), 0);
    const std::string carpeta = carpetaTemporal("motor_api_errores");
    const std::string toma = carpeta + "/no_esta/toma.wav";
    const std::string falta = carpeta + "/no_esta.opus";
    ASSERT_EQ(vn_toma_iniciar(m, 1, toma.c_str()), 0);
    vn_reproducir(m);
    // Set up (and its file refused) by the worker; the text not read yet.
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 1; }));
    EXPECT_EQ(vn_cargar_pista(m, 1, falta.c_str()), -1);
    EXPECT_EQ(std::string(vn_ultimo_error(m)), "no se puede leer la pista: " + falta);
    // And the other way round: the next take's failure is the newer one.
    vn_toma_parar(m);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 0; }));
    ASSERT_EQ(vn_toma_iniciar(m, 1, toma.c_str()), 0);
    ASSERT_TRUE(esperar([&] { return vn_toma_activa(m) == 1; }));
    EXPECT_EQ(std::string(vn_ultimo_error(m)), "no se puede escribir la toma: " + toma);
    EXPECT_EQ(std::string(vn_ultimo_error(m)), "no se puede escribir la toma: " + toma);
}

TEST(MotorApi, ReproducirPausarBuscarYFinDeCancion) {
    Manejo m(vn_crear(48000, 1));
    ASSERT_EQ(vn_cargar_pista(m, 0, cancion(1.5).c_str()), 0);
    vn_reproducir(m);
    EXPECT_EQ(vn_reproduciendo(m), 1);
    ASSERT_TRUE(esperar([&] { return vn_posicion(m) > 0.2; }));
    vn_pausar(m);
    // The period the device was playing at the pause is the last one: the
    // song stops within 10 ms of where it stood, however late the device
    // runs (a fixed 30 ms for it to get there failed on a busy machine).
    const double pausada = vn_posicion(m);
    dormir(100);
    EXPECT_NEAR(vn_posicion(m), pausada, 0.0101);
    EXPECT_EQ(vn_reproduciendo(m), 0);

    vn_buscar(m, -3.0);
    EXPECT_EQ(vn_posicion(m), 0.0);
    // Past the end, infinity included, is the end of the song.
    for (double lejos : {2.0, 1e12, double(INFINITY)}) {
        vn_buscar(m, lejos);
        EXPECT_EQ(vn_posicion(m), 1.5) << lejos;
    }
    vn_buscar(m, 1.0);
    EXPECT_EQ(vn_posicion(m), 1.0);
    vn_reproducir(m);
    ASSERT_TRUE(esperar([&] { return vn_reproduciendo(m) == 0; }));  // ends by itself
    EXPECT_NEAR(vn_posicion(m), 1.5, 0.011);
    dormir(50);
    EXPECT_NEAR(vn_posicion(m), 1.5, 0.011);  // stays at the end
    m.cerrar();
}

// RMS of the last `n` samples the tap returned.
double rms_derivacion(Manejador* m, int n) {
    std::vector<float> x(48000);
    const int k = vn_leer_derivacion(m, x.data(), 48000);
    if (k < n) return -1;
    double s = 0;
    for (int i = k - n; i < k; ++i) s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / n);
}

// Through the test loopback, the tap hears what the engine plays.
TEST(MotorApi, GananciasSeOyenEnElLazoDePrueba) {
    setenv("VELISTO_NULO_LAZO", "retardo_ms=50,ganancia=1", 1);
    Manejo m(vn_crear(48000, 1));
    unsetenv("VELISTO_NULO_LAZO");
    ASSERT_EQ(vn_cargar_pista(m, 0, cancion(4).c_str()), 0);
    vn_fijar_ganancia(m, 0, 5.0f);  // stored as 2
    vn_fijar_ganancia(m, 3, 0.0f);  // ignored
    vn_derivacion(m, 1);
    vn_reproducir(m);
    ASSERT_TRUE(esperar([&] { return vn_posicion(m) > 0.4; }));
    const double fuerte = rms_derivacion(m, 9600);
    vn_fijar_ganancia(m, 0, 0.5f);
    // The new gain is heard once the chunks made ahead of it have played
    // (up to 50 ms), and the tap hears it 50 ms later through the loopback:
    // wait in song time until the last 200 ms the tap holds are all after it.
    const double cambio = vn_posicion(m);
    ASSERT_TRUE(esperar([&] { return vn_posicion(m) > cambio + 0.4; }));
    const double suave = rms_derivacion(m, 9600);
    m.cerrar();
    // sine 440 at -12 dBFS: RMS 0.251 × 0.7071 ≈ 0.1774, times the gain.
    EXPECT_NEAR(fuerte, 2 * 0.1774, 0.01);
    EXPECT_NEAR(suave, 0.5 * 0.1774, 0.005);
}

TEST(MotorApi, DestruirDuranteLaReproduccionYUnaToma) {
    const std::string dir = carpetaTemporal("motor_api_destruir");
    for (int i = 0; i < 3; ++i) {
        Manejo m(vn_crear(48000, 1));
        ASSERT_EQ(vn_cargar_pista(m, 0, cancion(4).c_str()), 0);
        vn_escucha(m, 1);
        vn_toma_iniciar(m, 1, (dir + "/t" + std::to_string(i) + ".wav").c_str());
        vn_reproducir(m);
        dormir(20 + 60 * i);
        m.cerrar();
    }
}

TEST(MotorApi, BackEndRealSinTarjetaDaUnManejador) {
    // Without a sound card PortAudio finds no device; with one it plays.
    Manejo m(vn_crear(0, 0));
    ASSERT_NE(m, nullptr);
    const std::string e = vn_ultimo_error(m);
    EXPECT_TRUE(e.empty() || e == "sin micro: solo reproducción" ||
                e == "no se pudo abrir la salida de audio" ||
                e == "no se pudo iniciar el audio del sistema" ||
                e == "no se pudo arrancar el audio")
        << e;
    vn_fijar_tono(m, 2);
    EXPECT_EQ(vn_reproduciendo(m), 0);
    m.cerrar();
}

// Lines a third-party ALSA plugin module prints to stderr itself, past every
// hook a program has: they are named after the plugin's open function, as
// "snd_pcm_jack_open: WARNING: JACK client name '...' truncated to 31
// characters" from the JACK plugin (libasound2-plugins) while PortAudio
// probes the devices.
bool esImpresionDeComplemento(const std::string& linea) {
    static const std::regex complemento(R"(^snd_pcm_[a-z0-9_]+_open: .*)");
    return std::regex_match(linea, complemento);
}

// The audio libraries' probing complaints (ALSA's error handler, JACK's error
// and info functions) stay off stderr; what is left is a plugin's own print.
TEST(MotorApi, BackEndRealNoEscribeEnStderr) {
    const std::string yo = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string err = velisto::prueba::salidaDe(
        "'" + yo + "' --gtest_filter=MotorApi.BackEndRealSinTarjetaDaUnManejador 2>&1 >/dev/null");
    std::istringstream lineas(err);
    std::string resto;
    // The core's own line when the system grants no real time is meant.
    for (std::string linea; std::getline(lineas, linea);)
        if (!esImpresionDeComplemento(linea) && linea.rfind("velisto: sin tiempo real", 0) != 0)
            resto += linea + "\n";
    EXPECT_EQ(resto, "");
}

TEST(MotorApi, LasImpresionesDeComplementosSeDistinguen) {
    EXPECT_TRUE(esImpresionDeComplemento(
        "snd_pcm_jack_open: WARNING: JACK client name 'nucleo_motor_transporte_hilos_t' "
        "truncated to 31 characters, might not be unique"));
    // What the hooks catch must not pass as a plugin's print.
    EXPECT_FALSE(esImpresionDeComplemento(
        "ALSA lib pcm.c:2664:(snd_pcm_open_noupdate) Unknown PCM cards.pcm.rear"));
    EXPECT_FALSE(esImpresionDeComplemento("Cannot connect to server socket err = No such file"));
    EXPECT_FALSE(esImpresionDeComplemento("no se pudo abrir la salida de audio"));
}

}  // namespace
