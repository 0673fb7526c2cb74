// The settings screen's logic without widgets: the calibration flow against a
// scripted engine, and the small display rules.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "l10n/idioma.h"
#include "pantallas/ajustes/calibracion.h"
#include "pantallas/ajustes/reglas_ajustes.h"

namespace {

// An engine that answers from a script and records what it was asked.
class MotorGuion : public MotorCalibracion {
  public:
    void pausar() override { llamadas.push_back("pausar"); }
    bool calibrarIniciar() override {
        llamadas.push_back("iniciar");
        return acepta;
    }
    // Hands out the scripted states in order and repeats the last one for good, so a test may poll
    // more often than it scripted. The list must never be empty, as front() is read unchecked.
    EstadoCalibracion calibrarEstado() override {
        llamadas.push_back("estado");
        EstadoCalibracion e = estados.front();
        if (estados.size() > 1) estados.pop_front();
        return e;
    }
    QString ultimoError() override { return error; }

    bool acepta = true;
    QString error;
    // Status, latency in seconds and spread in milliseconds. Status 0 means still listening, so
    // the default script never finishes.
    std::deque<EstadoCalibracion> estados{{0, 0, 0}};
    std::vector<std::string> llamadas;
};

class Reglas : public ::testing::Test {
  protected:
    // Runs before each test because the expected texts are Spanish and one test switches to
    // English.
    void SetUp() override { l10n::ponerIdioma(QStringLiteral("es")); }
};

TEST_F(Reglas, ArranqueRechazadoDiceElErrorDelMotorYNoSondea) {
    MotorGuion m;
    m.acepta = false;
    m.error = QStringLiteral("no hay micro para calibrar");
    int guardadas = 0;
    Calibracion c([&](double) { ++guardadas; });
    EXPECT_FALSE(c.iniciar(m));
    EXPECT_FALSE(c.calibrando());
    EXPECT_EQ(c.mensaje(), QStringLiteral("No se pudo calibrar: no hay micro para calibrar"));
    // Playback was paused before the start was asked for.
    EXPECT_EQ(m.llamadas, (std::vector<std::string>{"pausar", "iniciar"}));
    // With no calibration under way, polling returns false and saves nothing.
    EXPECT_FALSE(c.sondear(m));
    EXPECT_EQ(guardadas, 0);
}

TEST_F(Reglas, ResultadoFiableSeGuardaYSeLeeComoLoDaLaPantalla) {
    MotorGuion m;
    // Two polls find it still listening and return true; the third reads status 1, saves and
    // returns false.
    m.estados = {{0, 0, 0}, {0, 0, 0}, {1, 0.0834, 1.26}};
    std::vector<double> guardadas;
    Calibracion c([&](double s) { guardadas.push_back(s); });
    ASSERT_TRUE(c.iniciar(m));
    EXPECT_TRUE(c.calibrando());
    EXPECT_EQ(c.mensaje(), QStringLiteral("Escuchando los clics…"));
    EXPECT_TRUE(c.sondear(m));
    EXPECT_TRUE(c.sondear(m));
    EXPECT_TRUE(guardadas.empty());
    EXPECT_FALSE(c.sondear(m));
    EXPECT_FALSE(c.calibrando());
    // The saved value keeps full precision in seconds; only the message rounds, 83.4 to 83 ms and
    // 1.26 to 1.3 ms.
    EXPECT_EQ(guardadas, std::vector<double>{0.0834});
    EXPECT_EQ(c.mensaje(), QStringLiteral("Latencia: 83 ms (dispersión 1.3 ms)"));
    // The message follows the interface language.
    l10n::ponerIdioma(QStringLiteral("en"));
    EXPECT_NE(c.mensaje(), QStringLiteral("Latencia: 83 ms (dispersión 1.3 ms)"));
    EXPECT_TRUE(c.mensaje()->contains(QStringLiteral("83")));
}

TEST_F(Reglas, CualquierOtroEstadoEsUnFalloSinGuardar) {
    // Only 0 and 1 have a meaning of their own. The 7 shows that an unknown status counts as a
    // failure too, and the 0.2 s that comes with it is not saved.
    for (int estado : {-1, -2, 7}) {
        MotorGuion m;
        m.estados = {{estado, 0.2, 9}};
        int guardadas = 0;
        Calibracion c([&](double) { ++guardadas; });
        ASSERT_TRUE(c.iniciar(m));
        EXPECT_FALSE(c.sondear(m)) << estado;
        EXPECT_EQ(guardadas, 0) << estado;
        EXPECT_EQ(c.mensaje(), QStringLiteral("No se oyeron bien los clics. Sube el volumen, "
                                              "acerca el micro al altavoz y repite."));
    }
}

TEST_F(Reglas, UnResultadoQueNoSePudoGuardarSigueMostrandose) {
    MotorGuion m;
    m.estados = {{1, 0.0834, 1.26}};
    // The saver's exception passes through sondear to the caller. For the checks below to hold,
    // the calibration must be ended and its result kept before the saver is called.
    Calibracion c([](double) { throw std::runtime_error("solo lectura"); });
    ASSERT_TRUE(c.iniciar(m));
    EXPECT_THROW(c.sondear(m), std::runtime_error);
    EXPECT_FALSE(c.calibrando());
    EXPECT_EQ(c.mensaje(), QStringLiteral("Latencia: 83 ms (dispersión 1.3 ms)"));
}

TEST_F(Reglas, CerrarLaPantallaDejaSinLeerLaCalibracionEnCurso) {
    MotorGuion m;
    // A good result is ready from the first poll, so if cancelling didn't take effect, the poll
    // below would save 0.05.
    m.estados = {{1, 0.05, 1}};
    int guardadas = 0;
    Calibracion c([&](double) { ++guardadas; });
    ASSERT_TRUE(c.iniciar(m));
    c.cancelar();
    EXPECT_FALSE(c.sondear(m));
    EXPECT_EQ(guardadas, 0);
}

TEST_F(Reglas, TextoDelResultado) {
    struct Caso {
        double s, ms;
        const char* texto;
    } casos[] = {
        {0.0834, 1.26, "Latencia: 83 ms (dispersión 1.3 ms)"},
        {0.0005, 0.0, "Latencia: 1 ms (dispersión 0.0 ms)"},  // halves away from zero
        {0.1999, 4.96, "Latencia: 200 ms (dispersión 5.0 ms)"},
        {0.25, 12.0, "Latencia: 250 ms (dispersión 12.0 ms)"},
    };
    // In the third case 199.9 rounds up to 200 and 4.96 to 5.0, so the spread keeps its decimal
    // even when it is zero.
    for (const Caso& c : casos)
        EXPECT_EQ(Calibracion::textoResultado(c.s, c.ms), QString::fromUtf8(c.texto)) << c.texto;
}

TEST_F(Reglas, LineaDeLatencia) {
    using reglasAjustes::textoLatencia;
    // With no latency stored, the phone flag changes nothing.
    EXPECT_EQ(textoLatencia(std::nullopt, std::nullopt, false), QStringLiteral("Sin calibrar"));
    EXPECT_EQ(textoLatencia(std::nullopt, std::nullopt, true), QStringLiteral("Sin calibrar"));
    EXPECT_EQ(textoLatencia(std::nullopt, 0.0834, false), QStringLiteral("Latencia: 83 ms"));
    EXPECT_EQ(textoLatencia(std::nullopt, 0.0834, true),
              QStringLiteral("Latencia: 83 ms (con el móvil como micro)"));
    // A message takes the latency's place.
    EXPECT_EQ(textoLatencia(QStringLiteral("x"), 0.0834, false), QStringLiteral("x"));
}

TEST_F(Reglas, DificultadMostradaSegunLaEdicion) {
    using reglasAjustes::dificultadMostrada;
    // Without the edition flag, difficulty 2 is shown as 1; lower values are the same either way.
    EXPECT_EQ(dificultadMostrada(2, false), 1);
    EXPECT_EQ(dificultadMostrada(2, true), 2);
    for (int d : {0, 1}) {
        EXPECT_EQ(dificultadMostrada(d, false), d);
        EXPECT_EQ(dificultadMostrada(d, true), d);
    }
}

TEST_F(Reglas, EtiquetasYPasosDelRetorno) {
    // Each step is worth 5 %, and turning a step into a value and back must give the same step.
    // Step 7 gives 0.35, labelled "35 %".
    for (int paso = 0; paso <= reglasAjustes::kPasosRetorno; ++paso) {
        const double v = reglasAjustes::valorRetorno(paso);
        EXPECT_EQ(reglasAjustes::etiquetaRetorno(v), QString::number(5 * paso) + " %");
        EXPECT_EQ(reglasAjustes::pasoRetorno(v), paso);
    }
    EXPECT_EQ(reglasAjustes::etiquetaRetorno(0.35), QStringLiteral("35 %"));
    // 0.35 has no exact binary form, so the step has to be rounded: a quotient just under 7 would
    // be cut to 6.
    EXPECT_EQ(reglasAjustes::pasoRetorno(0.35), 7);
    // Stored values outside the range or not numbers land on the ends.
    EXPECT_EQ(reglasAjustes::pasoRetorno(3.0), 20);
    EXPECT_EQ(reglasAjustes::pasoRetorno(-1.0), 0);
    // NaN fails every comparison, so a plain range clamp could let it through; it has to end at
    // step 0.
    EXPECT_EQ(reglasAjustes::pasoRetorno(std::nan("")), 0);
    // The flag silences the return whatever level is stored; without it the level passes
    // unchanged.
    EXPECT_EQ(reglasAjustes::nivelRetornoMotor(true, 0.6), 0.0);
    EXPECT_EQ(reglasAjustes::nivelRetornoMotor(false, 0.6), 0.6);
}

}  // namespace
