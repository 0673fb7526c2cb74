// The worker's take pipeline, its cycles run by the test in a known order
// with the device blocks (fake device, worker thread stopped).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "soporte/fixtures.h"
#include "soporte/motor_dispositivo_falso.h"
#include "toma/cola_tramas.h"

using velisto::prueba::carpetaTemporal;
using velisto::prueba::fixture;
using velisto::prueba::MotorFalso;
using velisto::prueba::salidaDe;

namespace fs = std::filesystem;

namespace {

std::string cancion() {
    return fixture("motor_tono_estereo_6s.wav",
                   "sox -R -n -r 48000 -c 2 -b 16 {} synth 6 sine 440 gain -6");
}

int64_t muestras_wav(const std::string& ruta) {
    return std::stoll("0" + salidaDe("soxi -s '" + ruta + "' 2>/dev/null"));
}

std::string leer(const std::string& ruta) {
    std::ifstream f(ruta);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// An engine with the song loaded, a reference of one long note, and a take
// armed on `ruta`, begun by the first played block but not yet set up.
struct Escena {
    explicit Escena(const std::string& ruta_wav = "") : m({}, true) {
        EXPECT_TRUE(m.motor->cargar_pista(0, cancion()));
        trabajador().referencia({{0.0, 5.0, 69.0f, false, 1.0f}}, {{0.0, 5.0}});
        trabajador().toma_iniciar(1, ruta_wav);
        EXPECT_TRUE(m.hasta_que_suene());
        EXPECT_EQ(m.motor->compartido().tomas.load(), 1);
    }
    vn::Trabajador& trabajador() { return m.motor->trabajador(); }
    void bloques(int n) {
        for (int i = 0; i < n; ++i) m.disp->bloque(480);
    }
    MotorFalso m;
};

// A seek in the same worker cycle as the take's first block ends that take
// at the seek: it must not be absorbed by the set-up.
TEST(TomaTrabajador, CorteEnElCicloDelPrimerBloqueTerminaLaToma) {
    const std::string dir = carpetaTemporal("toma_corte");
    const std::string wav = dir + "/toma.wav";
    Escena e(wav);
    e.m.motor->buscar(1.0);
    e.bloques(3);
    e.trabajador().ciclo();
    EXPECT_FALSE(e.trabajador().toma_activa());
    EXPECT_EQ(muestras_wav(wav), 480);  // the one block before the seek
    EXPECT_TRUE(fs::exists(dir + "/toma.json"));
    vn::ResultadoToma r;
    EXPECT_TRUE(e.trabajador().resultado(r));
}

// Two cuts in one cycle: the take ends at the first, not the last.
TEST(TomaTrabajador, DosCortesEnUnCicloTerminanEnElPrimero) {
    const std::string dir = carpetaTemporal("toma_dos_cortes");
    Escena e(dir + "/toma.wav");
    e.trabajador().ciclo();
    e.bloques(4);
    e.m.motor->fijar_tono(1.0f);  // first cut, after 5 blocks of take
    e.bloques(3);
    e.m.motor->pausar();  // second cut
    e.bloques(2);
    e.trabajador().ciclo();
    EXPECT_FALSE(e.trabajador().toma_activa());
    EXPECT_EQ(muestras_wav(dir + "/toma.wav"), 5 * 480);
}

// Re-arming while a take runs closes the old one with its sidecar.
TEST(TomaTrabajador, RearmarCierraLaTomaAnteriorConSuSidecar) {
    const std::string dir = carpetaTemporal("toma_rearme");
    Escena e(dir + "/a.wav");
    e.trabajador().ciclo();
    ASSERT_TRUE(e.trabajador().toma_activa());
    e.bloques(5);
    e.trabajador().toma_iniciar(2, dir + "/b.wav");
    e.bloques(1);  // begins take b
    e.trabajador().ciclo();
    EXPECT_TRUE(e.trabajador().toma_activa());
    EXPECT_EQ(muestras_wav(dir + "/a.wav"), 6 * 480);
    const std::string a = leer(dir + "/a.json");
    EXPECT_NE(a.find("\"dificultad\": 1"), std::string::npos) << a;
    EXPECT_FALSE(fs::exists(dir + "/b.json"));

    e.bloques(2);
    e.trabajador().toma_parar();
    e.trabajador().ciclo();
    EXPECT_FALSE(e.trabajador().toma_activa());
    EXPECT_EQ(muestras_wav(dir + "/b.wav"), 3 * 480);
    const std::string b = leer(dir + "/b.json");
    EXPECT_NE(b.find("\"dificultad\": 2"), std::string::npos) << b;
    EXPECT_EQ(b.back(), '\n');
}

TEST(TomaTrabajador, ErrorDeEscrituraLlegaAlTextoDeError) {
    const std::string ruta = "/no/existe/velisto/toma.wav";
    Escena e(ruta);
    e.trabajador().ciclo();
    EXPECT_TRUE(e.trabajador().toma_activa());  // runs and scores without a file
    EXPECT_EQ(e.m.motor->error(), "no se puede escribir la toma: " + ruta);
}

TEST(TomaTrabajador, PararAntesDeQueEmpieceNoDejaToma) {
    MotorFalso m({}, true);
    ASSERT_TRUE(m.motor->cargar_pista(0, cancion()));
    m.motor->trabajador().toma_iniciar(1, "");
    m.motor->trabajador().toma_parar();
    ASSERT_TRUE(m.hasta_que_suene());
    m.motor->trabajador().ciclo();
    EXPECT_EQ(m.motor->compartido().tomas.load(), 0);
    EXPECT_FALSE(m.motor->trabajador().toma_activa());
    vn::ResultadoToma r;
    EXPECT_FALSE(m.motor->trabajador().resultado(r));
}

// A stop asked after the take's first block but before its set-up is for
// that take: it must not run on.
TEST(TomaTrabajador, PararUnaTomaEmpezadaSinPreparar) {
    Escena e;
    e.trabajador().toma_parar();
    e.trabajador().ciclo();
    EXPECT_FALSE(e.trabajador().toma_activa());
    vn::ResultadoToma r;
    EXPECT_TRUE(e.trabajador().resultado(r));
}

TEST(TomaTrabajador, PausaCierraLaTomaYElResultadoSigue) {
    Escena e;
    e.trabajador().ciclo();
    e.bloques(20);
    e.trabajador().ciclo();
    EXPECT_TRUE(e.trabajador().toma_activa());
    e.m.motor->pausar();
    e.bloques(1);
    e.trabajador().ciclo();
    EXPECT_FALSE(e.trabajador().toma_activa());
    vn::ResultadoToma r;
    EXPECT_TRUE(e.trabajador().resultado(r));
    EXPECT_EQ(r.frases.size(), 1u);
}

TEST(TomaTrabajador, DesbordeDelAnilloCierraLaToma) {
    Escena e;
    e.trabajador().ciclo();
    const int32_t cortes = e.m.motor->compartido().cortes.load();
    // 4.2 s of blocks without a cycle, each run once the decoder is ahead
    // of it, so the stems never stall.
    for (int i = 0; i < 420; ++i) {
        ASSERT_TRUE(e.m.hasta_decodificado(2 * vn::Motor::kLecturaMax));
        e.bloques(1);
    }
    ASSERT_EQ(e.m.motor->compartido().cortes.load(), cortes);
    e.trabajador().ciclo();
    EXPECT_FALSE(e.trabajador().toma_activa());
}

TEST(TomaTrabajador, EscuchaSinTomaDaTramasSinPuntuar) {
    MotorFalso m({}, true);
    vn::Trabajador& t = m.motor->trabajador();
    t.escucha(true);
    std::vector<float> micro(480);
    int64_t reloj = 0;
    for (int b = 0; b < 30; ++b) {
        for (int i = 0; i < 480; ++i) {
            micro[static_cast<size_t>(i)] =
                0.3f * static_cast<float>(std::sin(2 * M_PI * 220.0 * (reloj + i) / 48000.0));
        }
        m.disp->bloque(480, micro.data());
        reloj += 480;
        if (b == 0) t.ciclo();  // listening starts here, at frame 480
    }
    t.ciclo();
    vn::TramaCola q[100];
    const int32_t k = t.leer_tramas(q, 100);
    ASSERT_GT(k, 20);
    EXPECT_NEAR(q[0].tiempo, 0.016, 1e-9);
    EXPECT_NEAR(q[1].tiempo, 0.026, 1e-9);
    EXPECT_EQ(q[5].nota, -1);
    EXPECT_FALSE(q[5].afinada);
    EXPECT_EQ(q[5].cents, 0.0f);
    EXPECT_TRUE(q[5].sonora);
    EXPECT_NEAR(q[5].midi, 57.0f, 0.05f);  // 220 Hz
}

TEST(ColaTramas, TrasCuatroMilSeQuitanLasMilMasViejas) {
    vn::ColaTramas cola;
    {
        std::lock_guard<std::mutex> l(cola.bloqueo());
        for (int i = 0; i < 4001; ++i) {
            vn::TramaCola t;
            t.tiempo = i;
            cola.encolar(t);
        }
    }
    EXPECT_EQ(cola.tamano(), 3001u);
    std::vector<vn::TramaCola> q(4000);
    EXPECT_EQ(cola.leer(q.data(), 0), 0);
    EXPECT_EQ(cola.leer(q.data(), 2), 2);
    EXPECT_EQ(q[0].tiempo, 1000.0);
    EXPECT_EQ(cola.leer(q.data(), 4000), 2999);
    EXPECT_EQ(q[2998].tiempo, 4000.0);
}

// The output fed back to the microphone 100 ms later, as a room would.
struct Lazo {
    explicit Lazo(MotorFalso& m) : m(m), retorno(4800, 0.0f) {}
    void bloque() {
        std::vector<float> micro(retorno.begin(), retorno.begin() + 480);
        const std::vector<float> salida = m.disp->bloque(480, micro.data());
        retorno.erase(retorno.begin(), retorno.begin() + 480);
        for (int i = 0; i < 480; ++i) {
            retorno.push_back(0.5f * (salida[2 * i] + salida[2 * i + 1]));
        }
    }
    MotorFalso& m;
    std::vector<float> retorno;
};

// The click window (4.85 s) is longer than what the trim keeps (3 to 4 s):
// while a calibration is pending the trim must stop at its start.
TEST(Calibracion, ElRecorteNoSeComeLaVentanaDeClics) {
    MotorFalso m({}, true);
    Lazo lazo(m);
    for (int i = 0; i < 300; ++i) {  // 3 s of history first
        lazo.bloque();
        if (i % 10 == 9) m.motor->trabajador().ciclo();
    }
    ASSERT_TRUE(m.motor->calibrar_iniciar());
    double lat = 0, disp = 0;
    for (int i = 0; i < 560 && m.motor->calibrar_estado(&lat, &disp) == 0; ++i) {
        lazo.bloque();
        if (i % 10 == 9) m.motor->trabajador().ciclo();
    }
    EXPECT_EQ(m.motor->calibrar_estado(&lat, &disp), 1);
    EXPECT_NEAR(lat, 0.1 + 37.0 / 48000.0, 1e-9);
    EXPECT_EQ(disp, 0.0);
    m.motor->trabajador().ciclo();
    EXPECT_LE(m.motor->trabajador().voz().size(), 4u * 48000 + 4800);  // trimmed again
}

// Starting the clicks freezes the song: a running take must end there.
TEST(Calibracion, LosClicsTerminanLaTomaEnCurso) {
    Escena e;
    e.trabajador().ciclo();
    e.bloques(3);
    ASSERT_TRUE(e.m.motor->calibrar_iniciar());
    e.bloques(2);
    e.trabajador().ciclo();
    EXPECT_FALSE(e.trabajador().toma_activa());
}

}  // namespace
