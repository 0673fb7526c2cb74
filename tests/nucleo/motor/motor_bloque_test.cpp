// The device callback's work per block, driven block by block on a fake
// device with the worker stopped, so every hand-over value can be checked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "soporte/fixtures.h"
#include "soporte/motor_dispositivo_falso.h"

using velisto::prueba::fixture;
using velisto::prueba::MotorFalso;

namespace {

std::vector<float> rampa(int n, float paso) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = (i + 1) * paso;
    return v;
}

std::string tono_estereo() {
    return fixture("motor_tono_estereo_4s.wav",
                   "sox -R -n -r 48000 -c 2 -b 16 {} synth 4 sine 440 gain -6");
}

TEST(MotorBloque, EntradaExternaUmbralesDeArranqueYRecorte) {
    MotorFalso m;
    m.motor->fijar_retorno(1.0f);  // the output shows the block's microphone
    m.motor->micro_externo(true);
    const std::vector<float> x = rampa(20000, 1e-5f);

    // 2879 waiting frames do not start it (2880 = 0.06 s at 48 kHz do).
    ASSERT_EQ(m.motor->micro_externo_escribir(x.data(), 2879), 2879);
    EXPECT_EQ(m.disp->bloque(480)[0], 0.0f);
    EXPECT_FALSE(m.motor->compartido().externo_cebado.load());
    ASSERT_EQ(m.motor->micro_externo_escribir(x.data() + 2879, 1), 1);
    std::vector<float> s = m.disp->bloque(480);
    EXPECT_TRUE(m.motor->compartido().externo_cebado.load());
    EXPECT_FLOAT_EQ(s[0], x[0]);
    EXPECT_FLOAT_EQ(s[2 * 479 + 1], x[479]);

    // Drained: the block that runs dry counts a gap and waits to prime again.
    for (int i = 0; i < 5; ++i) m.disp->bloque(480);
    EXPECT_EQ(m.motor->micro_externo_huecos(), 0);
    s = m.disp->bloque(480);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(m.motor->micro_externo_huecos(), 1);
    EXPECT_FALSE(m.motor->compartido().externo_cebado.load());

    // More than 14400 waiting: all but the newest 2880 are dropped.
    ASSERT_EQ(m.motor->micro_externo_escribir(x.data(), 20000), 20000);
    s = m.disp->bloque(480);
    EXPECT_FLOAT_EQ(s[0], x[20000 - 2880]);
    EXPECT_FLOAT_EQ(s[2 * 479], x[20000 - 2880 + 479]);

    // Switching it again drops the primed state.
    m.motor->micro_externo(true);
    EXPECT_FALSE(m.motor->compartido().externo_cebado.load());
}

TEST(MotorBloque, DerivacionCopiaElMicroDelDispositivo) {
    MotorFalso m;
    const std::vector<float> x = rampa(480, 1e-3f);
    m.disp->bloque(480, x.data());  // before the tap is on: not kept
    m.motor->derivacion(true);
    m.disp->bloque(480, x.data());
    std::vector<float> leido(1000, -1.0f);
    ASSERT_EQ(m.motor->leer_derivacion(leido.data(), 1000), 480);
    EXPECT_EQ(leido[0], x[0]);
    EXPECT_EQ(leido[479], x[479]);
}

struct CasoCorte {
    const char* nombre;
    std::function<void(vn::Motor&)> accion;
    bool corta;
};

TEST(MotorBloque, CadaDiscontinuidadSeMarcaUnaVez) {
    const std::vector<CasoCorte> casos = {
        {"busqueda", [](vn::Motor& m) { m.buscar(1.0); }, true},
        {"tono", [](vn::Motor& m) { m.fijar_tono(2.0f); }, true},
        {"tempo", [](vn::Motor& m) { m.fijar_tempo(0.9f); }, true},
        {"formantes", [](vn::Motor& m) { m.fijar_formantes(false); }, true},
        {"pausa", [](vn::Motor& m) { m.pausar(); }, true},
        {"clics", [](vn::Motor& m) { m.calibrar_iniciar(); }, true},
        {"mismo_tono", [](vn::Motor& m) { m.fijar_tono(0.0f); }, false},
        {"tono_nan", [](vn::Motor& m) { m.fijar_tono(std::nanf("")); }, false},
        {"ganancia", [](vn::Motor& m) { m.fijar_ganancia(0, 0.5f); }, false},
    };
    for (const CasoCorte& c : casos) {
        SCOPED_TRACE(c.nombre);
        MotorFalso m({}, true);
        m.motor->reproducir();
        m.disp->bloque(480);  // applies the formant switch: the first cut
        m.disp->bloque(480);
        const int32_t antes = m.motor->compartido().cortes.load();
        c.accion(*m.motor);
        m.disp->bloque(480);
        EXPECT_EQ(m.motor->compartido().cortes.load() - antes, c.corta ? 1 : 0);
        if (c.corta) {
            EXPECT_EQ(m.motor->compartido().corte_reloj.load(), 960);
        }
        m.disp->bloque(480);
        EXPECT_EQ(m.motor->compartido().cortes.load() - antes, c.corta ? 1 : 0);
    }
}

TEST(MotorBloque, SinPistasSuenaSilencioSinAtascos) {
    MotorFalso m({}, true);
    m.motor->reproducir();
    for (int i = 0; i < 10; ++i) {
        for (float v : m.disp->bloque(480)) ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(m.motor->posicion(), 0.0);
    EXPECT_EQ(m.motor->compartido().atascos.load(), 0);
    EXPECT_TRUE(m.motor->reproduciendo());
}

TEST(MotorBloque, BusquedaEnPausaMuestraLaPosicionAlInstante) {
    MotorFalso m({}, true);
    m.motor->buscar(-3.0);
    EXPECT_EQ(m.motor->posicion(), 0.0);
    m.motor->buscar(2.5);
    EXPECT_EQ(m.motor->posicion(), 2.5);
    EXPECT_EQ(m.motor->compartido().busqueda.load(), 120000);
    m.disp->bloque(480);  // silent: the stems move, nothing plays
    EXPECT_EQ(m.motor->compartido().busqueda.load(), -1);
}

// The take must carry the key and tempo the stage really plays, after its
// clamps, not the raw values asked for.
TEST(MotorBloque, TomaGuardaTonoYTempoRecortados) {
    const std::string ruta = tono_estereo();
    ASSERT_FALSE(ruta.empty());
    MotorFalso m({}, true);
    ASSERT_TRUE(m.motor->cargar_pista(0, ruta));
    m.motor->fijar_tono(20.0f);
    m.motor->fijar_tempo(3.0f);
    m.motor->fijar_latencia(0.1);
    m.motor->trabajador().toma_iniciar(1, "");
    ASSERT_TRUE(m.hasta_que_suene());
    const vn::Compartido& c = m.motor->compartido();
    ASSERT_EQ(c.tomas.load(), 1);
    EXPECT_EQ(c.armar_toma.load(), 0);
    EXPECT_DOUBLE_EQ(c.toma_tempo.load(), 1.5);
    EXPECT_DOUBLE_EQ(c.toma_transposicion.load(), 12.0);
    EXPECT_NEAR(c.toma_inicio_s.load(), -0.1 * 1.5, 0.05);
}

TEST(MotorBloque, FinDeLaCancionParaYMarcaCorte) {
    const std::string ruta =
        fixture("motor_tono_corto.wav", "sox -R -n -r 48000 -c 2 -b 16 {} synth 0.3 sine 330");
    ASSERT_FALSE(ruta.empty());
    MotorFalso m({}, true);
    ASSERT_TRUE(m.motor->cargar_pista(0, ruta));
    ASSERT_TRUE(m.hasta_que_suene());
    for (int i = 0; i < 100 && m.motor->reproduciendo(); ++i) m.disp->bloque(480);
    EXPECT_FALSE(m.motor->reproduciendo());
    EXPECT_NEAR(m.motor->posicion(), 0.3, 0.011);
    EXPECT_NEAR(m.motor->duracion(), 0.3, 1e-6);
    const int32_t cortes = m.motor->compartido().cortes.load();
    m.disp->bloque(480);  // silence after the end is no new cut
    EXPECT_EQ(m.motor->compartido().cortes.load(), cortes);
}

// A take-ring overflow must not shift microphone indices against device
// frames: the lost frames come back as zeros once the ring has room.
TEST(MotorBloque, DesbordeMantieneAlineadosLosIndicesDelMicro) {
    MotorFalso m({}, true);
    auto valor = [](int64_t f) { return static_cast<float>((f % 997) + 1) / 1000.0f; };
    std::vector<float> micro(480);
    int64_t reloj = 0;
    auto bloque = [&] {
        for (int i = 0; i < 480; ++i) micro[static_cast<size_t>(i)] = valor(reloj + i);
        m.disp->bloque(480, micro.data());
        reloj += 480;
    };
    for (int i = 0; i < 500; ++i) bloque();  // 5 s into a 4 s ring
    const vn::Compartido& c = m.motor->compartido();
    EXPECT_TRUE(c.desborde.load());
    EXPECT_EQ(c.perdidas.load(), 48000);
    vn::Trabajador& t = m.motor->trabajador();
    t.ciclo();
    EXPECT_EQ(t.capturadas(), 192000);
    bloque();  // pays the 48000 zeros, then its own frames
    t.ciclo();
    EXPECT_EQ(t.capturadas(), reloj);
    const std::vector<float>& voz = t.voz();
    ASSERT_EQ(t.voz_base() + static_cast<int64_t>(voz.size()), reloj);
    for (int64_t f = reloj - 480; f < reloj; ++f) {
        ASSERT_EQ(voz[static_cast<size_t>(f - t.voz_base())], valor(f)) << f;
    }
    EXPECT_EQ(voz[static_cast<size_t>(192000 - t.voz_base())], 0.0f);  // a lost frame
}

}  // namespace
