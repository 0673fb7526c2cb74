// The singing screen's state against the scripted engine: loading, takes,
// the lifeline, phrase practice and a party turn's orders.
#include "pantallas/cantar/estado_cantar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <deque>

#include "comun/archivo_json.h"
#include "l10n/idioma.h"
#include "practica/historial.h"
#include "soporte/archivos_qt.h"
#include "soporte/motor_guion.h"

using velisto::prueba::carpetaTemporalQt;
using velisto::prueba::escribirBytes;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

Json nota(double a, double b, double midi, double confianza = 0.9) {
    return {{"inicio", a}, {"fin", b}, {"midi", midi}, {"confianza", confianza}, {"dorada", false}};
}

// A song folder: two lyrics lines, notes and three phrases (the last one
// ending 0.3 s before the song's 20 s end).
QString cancion(const QString& dir, bool coros, Json notas, bool melodiaRota = false) {
    const QString c = dir + "/canciones/uno";
    QDir().mkpath(c);
    Json palabras = Json::array();
    Json letra = {{"idioma", "es"},
                  {"modelo", "prueba"},
                  {"editado", false},
                  {"lineas",
                   {{{"inicio", 2.0},
                     {"fin", 4.0},
                     {"texto", "hola mundo"},
                     {"editada", false},
                     {"palabras", palabras}},
                    {{"inicio", 8.0},
                     {"fin", 10.0},
                     {"texto", "adiós"},
                     {"editada", false},
                     {"palabras", palabras}}}}};
    escribirBytes(c + "/letra.json", codificarJson(letra, -1));
    Json melodia = {{"curva", {{"inicio", 0}, {"paso", 0.01}, {"cents", Json::array()}}},
                    {"afinacion_cents", 0},
                    {"notas", notas},
                    {"frases",
                     {{{"inicio", 2.0}, {"fin", 4.0}, {"linea", 0}},
                      {{"inicio", 12.0}, {"fin", 14.0}, {"linea", nullptr}},
                      {{"inicio", 18.0}, {"fin", 19.7}, {"linea", 1}}}}};
    escribirBytes(c + "/melodia.json", melodiaRota ? QByteArray("{") : codificarJson(melodia, -1));
    Json pistas = {{"instrumental", "instrumental.opus"}, {"voz", "voz.opus"}};
    if (coros) pistas["coros"] = "coros.opus";
    Json manifest = {{"formato", "velisto-paquete"},
                     {"version_formato", 1},
                     {"id", "uno"},
                     {"titulo", "Uno"},
                     {"duracion_s", 20.0},
                     {"pistas", pistas},
                     {"sha256", Json::object()}};
    escribirBytes(c + "/manifest.json", codificarJson(manifest, 2));
    return c;
}

Json notasBase() {
    return Json::array({nota(2, 3, 60), nota(3, 4, 62), nota(12, 14, 64), nota(18, 19.7, 65)});
}

// A party turn that records what the screen does with it.
class TurnoFalso : public TurnoCantar {
  public:
    QString nombre() const override { return "Ana"; }
    VozRapida voz() const override { return voz_; }
    int ajuste() const override { return ajuste_; }
    std::function<void()> escucharOrdenes(std::function<void(OrdenTurno)> f) override {
        oyente = std::move(f);
        return [this] { oyente = nullptr; };
    }
    void anotar(const QString& n, const QString& t, int total) override {
        anotados.push_back({n, t, total});
    }
    int puesto(const QString&, int) const override { return 2; }

    struct Anotado {
        QString nombre, titulo;
        int total;
    };
    std::vector<Anotado> anotados;
    std::function<void(OrdenTurno)> oyente;
    VozRapida voz_ = VozRapida::original;
    int ajuste_ = 0;
};

class EstadoCantarTest : public ::testing::Test {
  protected:
    QString dir = carpetaTemporalQt("estado_cantar");
    MotorGuion m;
    Ajustes ajustes;
    std::unique_ptr<Historial> hist = Historial::en(dir);
    std::vector<QString> avisos;
    std::deque<std::function<void()>> pendientes;
    std::vector<FinToma> fines;
    int salidas = 0;
    int rehechos = 0;  // rebuilds asked of the view
    std::optional<double> latencia = 0.12;
    // Outlives the state, as the party's turn does.
    TurnoFalso turno;
    std::unique_ptr<EstadoCantar> e;

    void crear(bool coros = false, Json notas = notasBase(), TurnoCantar* turno = nullptr,
               bool experto = true, bool melodiaRota = false) {
        EntornoCantar ec;
        ec.aviso = [this](const QString& t) { avisos.push_back(t); };
        ec.despues = [this](std::function<void()> p) { pendientes.push_back(std::move(p)); };
        ec.salir = [this] { ++salidas; };
        ec.reconstruir = [this] { ++rehechos; };
        ec.latencia = [this] { return latencia; };
        ec.ahora = [] { return QDateTime(QDate(2024, 3, 5), QTime(7, 15, 2)); };
        e = std::make_unique<EstadoCantar>(
            Cancion::abrir(cancion(dir, coros, std::move(notas), melodiaRota)), m, *hist, ajustes,
            std::move(ec), turno, experto);
        e->alTerminarToma = [this](const FinToma& f) { fines.push_back(f); };
        e->iniciar();
        m.dur = 20;
        e->cargarCancion();
        m.registro.clear();
    }
    // One displayed frame, then whatever it scheduled for after it.
    void cuadro(std::vector<Trama> tramas = {}) {
        m.tramas.push_back(std::move(tramas));
        e->tick();
        while (!pendientes.empty()) {
            auto p = std::move(pendientes.front());
            pendientes.pop_front();
            p();
        }
    }
};

}  // namespace

TEST_F(EstadoCantarTest, CargaEnOrdenYSueltaLosCorosDeLaCancionAnterior) {
    ajustes.sinCascos = true;
    ajustes.retorno = 0.7;
    ajustes.vozOriginal = 0.25;
    ajustes.dificultad = 2;
    hist->recordarTono("uno", -3);
    latencia.reset();
    EntornoCantar ec;
    e = std::make_unique<EstadoCantar>(Cancion::abrir(cancion(dir, false, notasBase())), m, *hist,
                                       ajustes, std::move(ec), nullptr, false);
    m.dur = 20;
    e->cargarCancion();
    const QString c = dir + "/canciones/uno/";
    const std::vector<std::string> esperado = {
        "pausar",
        "cargarPista 0 " + (c + "instrumental.opus").toStdString(),
        "cargarPista 1 " + (c + "voz.opus").toStdString(),
        "cerrarPista 2",
        "referencia 4 3",
        "ganancia 0 1",
        "ganancia 2 1",
        "ganancia 1 0.25",
        "eco 1",
        "retorno 0",
        "latencia 0",
        "tono -3",
        "tempo 1",
        "buscar 0"};
    EXPECT_EQ(m.registro, esperado);
    EXPECT_EQ(e->duracion, 20);
    EXPECT_FALSE(e->error);
    // Without the expert switch a stored 2 sings at 1.
    EXPECT_EQ(e->dificultad, 1);

    // Backing vocals load as stem 2.
    m.registro.clear();
    e = std::make_unique<EstadoCantar>(Cancion::abrir(cancion(dir, true, notasBase())), m, *hist,
                                       ajustes, EntornoCantar{}, nullptr, true);
    e->cargarCancion();
    EXPECT_EQ(m.llamadas("cargarPista 2").size(), 1u);
    EXPECT_TRUE(m.llamadas("cerrarPista").empty());
    EXPECT_EQ(e->dificultad, 2);
}

TEST_F(EstadoCantarTest, UnaMelodiaIlegibleMuestraElErrorSinRomperElBucle) {
    crear(false, notasBase(), nullptr, true, /*melodiaRota=*/true);
    ASSERT_TRUE(e->error);
    EXPECT_TRUE(e->error->startsWith(l10n::tr().noPudoAbrirCancion(QString())));
    m.registro.clear();
    cuadro();
    EXPECT_TRUE(m.registro.empty());  // the loop returns at once

    // A stem that does not open: the core's text follows.
    m.pistaQueFalla = 1;
    m.error = "no abre voz";
    crear();
    EXPECT_EQ(*e->error, l10n::tr().noPudoAbrirCancion("no abre voz"));
}

TEST_F(EstadoCantarTest, CantarYPararDaAlFinElResultadoDelTramoCantado) {
    crear();
    m.pos = 10;
    cuadro();
    e->cantar();
    const QString ruta = dir + "/canciones/uno/tomas/20240305_071502.wav";
    EXPECT_EQ(m.llamadas("tomaIniciar"),
              (std::vector<std::string>{"tomaIniciar 1 " + ruta.toStdString()}));
    EXPECT_TRUE(QDir(dir + "/canciones/uno/tomas").exists());
    EXPECT_TRUE(e->tomaPedida);
    cuadro();
    EXPECT_TRUE(e->tomaActiva);
    EXPECT_EQ(e->inicioToma, 10);
    m.res.total = 5000;
    m.res.frases = {ResultadoFrase{2, 4, 0.9, 4, 3000}, ResultadoFrase{12, 14, 0.5, 2, 2000}};
    m.pos = 15;
    cuadro();
    EXPECT_EQ(e->puntos, 5000);
    e->cantar();  // stop
    EXPECT_TRUE(fines.empty());
    cuadro();
    ASSERT_EQ(fines.size(), 1u);
    EXPECT_EQ(fines[0].ruta, ruta);
    EXPECT_EQ(fines[0].inicio, 10);
    EXPECT_EQ(fines[0].fin, 15);
    ASSERT_EQ(fines[0].resultado.frases.size(), 1u);  // only what was sung
    EXPECT_EQ(fines[0].resultado.frases[0].inicio, 12);
    EXPECT_EQ(fines[0].resultado.total, 5000);
    EXPECT_FALSE(fines[0].enFiesta);
    // No calibration notice with a latency.
    EXPECT_TRUE(avisos.empty());
}

// The core closes a take a little after the song stopped: no position,
// playing flag or frame changes in the frame that sees it, and the view
// still showed "Stop" and the live score (and a press on it began a new
// take).
TEST_F(EstadoCantarTest, UnaTomaQueAcabaTrasPararseLaCancionReconstruyeLaVista) {
    crear();
    m.pos = 17;
    e->cantar();
    cuadro();
    ASSERT_TRUE(e->tomaActiva);
    m.pos = 20;
    m.sonando = false;  // the song's end stops playback first
    cuadro();
    ASSERT_TRUE(e->tomaActiva);
    m.tomaEnCurso = false;
    const int antes = rehechos;
    cuadro();
    EXPECT_FALSE(e->tomaActiva);
    EXPECT_GT(rehechos, antes);
    EXPECT_EQ(fines.size(), 1u);
}

// A stall or a cut right after the take's first block, or a frame held up on
// a busy machine: the core starts and closes the take between two frames,
// so no frame sees it running. Its sidecar says it ran; it ends in the
// result like any other, from where the core says it began.
TEST_F(EstadoCantarTest, UnaTomaQueElNucleoCierraSinQueLaVeaNingunCuadroLlegaAlResultado) {
    crear();
    m.tomaInmediata = false;
    const QString ruta = dir + "/canciones/uno/tomas/20240305_071502.wav";
    const QString sidecar = dir + "/canciones/uno/tomas/20240305_071502.json";
    // An earlier take of the same second left its sidecar: that is not
    // this take's.
    QDir().mkpath(dir + "/canciones/uno/tomas");
    escribirBytes(sidecar, R"({"inicio_cancion_s": 9.0, "tempo": 1.0, "transposicion": 0.0})");
    m.pos = 0.5;
    e->cantar();
    cuadro();
    cuadro();
    EXPECT_TRUE(e->tomaPedida);
    EXPECT_TRUE(fines.empty());

    // The core's take from 0.52 s, cut at 3.58 s.
    escribirBytes(sidecar, R"({"inicio_cancion_s": 0.52, "tempo": 1.0, "transposicion": 0.0})");
    m.res.total = 900;
    m.res.frases = {ResultadoFrase{2, 4, 0.3, 1, 900}, ResultadoFrase{12, 14, 0, 0, 0}};
    m.pos = 3.58;
    const int antes = rehechos;
    cuadro();
    EXPECT_FALSE(e->tomaPedida);
    EXPECT_FALSE(e->tomaActiva);
    EXPECT_GT(rehechos, antes);
    ASSERT_EQ(fines.size(), 1u);
    EXPECT_EQ(fines[0].ruta, ruta);
    EXPECT_DOUBLE_EQ(fines[0].inicio, 0.52);
    EXPECT_DOUBLE_EQ(fines[0].fin, 3.58);
    ASSERT_EQ(fines[0].resultado.frases.size(), 1u);
    EXPECT_EQ(fines[0].resultado.frases[0].inicio, 2);
}

// Speed 0.5 and key -2, then the speed control moved to 1.5 and the key to
// +3 during the take (the core ends a take on a change of either): the take
// was sung as its first block was played.
TEST_F(EstadoCantarTest, LaVelocidadYElTonoDeLaTomaSonLosDeSuPrimerBloque) {
    crear();
    e->tempo = 0.5;
    e->tono = -2;
    e->cantar();
    cuadro();
    ASSERT_TRUE(e->tomaActiva);
    e->tempo = 1.5;
    e->tono = 3;
    m.tomaEnCurso = false;
    // The core keeps both as 32-bit reals.
    escribirBytes(dir + "/canciones/uno/tomas/20240305_071502.json",
                  R"({"tasa": 48000, "inicio_cancion_s": 0.0, "tempo": 0.5,)"
                  R"( "transposicion": -2.0, "dificultad": 1, "latencia_s": 0.0})");
    cuadro();
    ASSERT_EQ(fines.size(), 1u);
    EXPECT_DOUBLE_EQ(fines[0].tempo, 0.5);
    EXPECT_DOUBLE_EQ(fines[0].tono, -2);

    // 0.95 comes back from the core as 0.949999988079071: still 0.95. A
    // take whose core left no sidecar keeps what was sent when it was armed.
    fines.clear();
    e->tempo = 0.95;
    e->tono = 1;
    e->cantar();
    cuadro();
    escribirBytes(dir + "/canciones/uno/tomas/20240305_071502.json",
                  R"({"inicio_cancion_s": 0.0, "tempo": 0.949999988079071,)"
                  R"( "transposicion": 1.0})");
    m.tomaEnCurso = false;
    cuadro();
    ASSERT_EQ(fines.size(), 1u);
    EXPECT_EQ(fines[0].tempo, 0.95);
    EXPECT_EQ(fines[0].tono, 1);

    fines.clear();
    e->tempo = 0.8;
    e->tono = -1;
    e->cantar();
    cuadro();
    e->tempo = 1;
    m.tomaEnCurso = false;
    cuadro();
    ASSERT_EQ(fines.size(), 1u);
    EXPECT_EQ(fines[0].tempo, 0.8);
    EXPECT_EQ(fines[0].tono, -1);
}

TEST_F(EstadoCantarTest, PulsarAntesDeQueEmpieceLaCancela) {
    crear();
    m.tomaInmediata = false;
    e->cantar();
    cuadro();
    EXPECT_TRUE(e->tomaPedida);
    e->cantar();
    EXPECT_FALSE(e->tomaPedida);
    EXPECT_EQ(m.llamadas("tomaParar").size(), 1u);
    cuadro();
    cuadro();
    EXPECT_TRUE(fines.empty());
    EXPECT_FALSE(e->tomaActiva);
}

TEST_F(EstadoCantarTest, CantarAlFinalRebobinaAntesDeArmar) {
    crear();
    m.pos = 20;
    cuadro();
    e->cantar();
    const auto buscar = std::find(m.registro.begin(), m.registro.end(), "buscar 0");
    const auto toma = std::find_if(m.registro.begin(), m.registro.end(), [](const std::string& l) {
        return l.rfind("tomaIniciar", 0) == 0;
    });
    ASSERT_NE(buscar, m.registro.end());
    EXPECT_LT(buscar, toma);
    EXPECT_EQ(m.llamadas("reproducir").size(), 1u);
}

TEST_F(EstadoCantarTest, SinLatenciaAvisaYLaTomaCorreYUnRechazoAvisa) {
    latencia.reset();
    crear();
    e->cantar();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], l10n::tr().calibraLatenciaAjustesParaPuntuacion());
    EXPECT_TRUE(e->tomaPedida);
    e->cantar();
    cuadro();

    m.tomaFalla = true;
    m.error = "sin micro";
    avisos.clear();
    e->cantar();
    ASSERT_EQ(avisos.size(), 2u);
    EXPECT_EQ(avisos[1], l10n::tr().noPudoEmpezarGrabar("sin micro"));
    EXPECT_FALSE(e->tomaPedida);
}

TEST_F(EstadoCantarTest, UnaBusquedaPropiaTerminaLaTomaEnLaUltimaPosicionVista) {
    crear();
    m.buscarInmediato = false;
    m.pos = 12;
    e->cantar();
    cuadro();
    m.pos = 13.5;
    cuadro();
    e->buscar(2);  // the time bar: the engine ends the take
    m.pos = 2;     // applied at the next block
    cuadro();
    ASSERT_EQ(fines.size(), 1u);
    EXPECT_EQ(fines[0].fin, 13.5);
}

TEST_F(EstadoCantarTest, LosIndicesDeNotaSonLosDeLaMelodia) {
    // Out of order, an unsure note and one of 0.04 s: the core's kept notes
    // are (12 s, 3.5 s, 5 s) in start order -> melody indexes 3, 1, 4.
    Json notas = Json::array({nota(12, 13, 60, 0.2), nota(3.5, 4, 61), nota(8, 8.04, 62),
                              nota(12, 13, 63), nota(5, 6, 64)});
    crear(false, notas);
    EXPECT_EQ(EstadoCantar::indicesPuntuador(e->melodia.notas), (std::vector<int>{1, 4, 3}));
    m.pos = 4;
    cuadro({Trama{3.6, 61, true, true, 0}, Trama{3.7, 61, true, true, 1},
            Trama{3.8, 61, true, true, 2}, Trama{3.9, 61, true, true, 3},
            Trama{3.95, 0, false, false, -1}});
    std::vector<int> indices;
    for (const Trama& t : e->tramas) indices.push_back(t.nota);
    EXPECT_EQ(indices, (std::vector<int>{1, 4, 3, -1, -1}));
}

TEST_F(EstadoCantarTest, ElSalvavidasSubeLaVozA08EnVeintisieteCuadros) {
    ajustes.salvavidas = true;
    ajustes.vozOriginal = 0;
    crear();
    e->cantar();
    cuadro();
    // 1.5 s of lost singing inside a note.
    std::vector<Trama> perdidas;
    for (int i = 0; i <= 15; ++i) perdidas.push_back(Trama{2 + i * 0.1, 50, true, false, 0});
    m.registro.clear();
    cuadro(perdidas);
    EXPECT_TRUE(e->salvavidas.activo);
    for (int i = 0; i < 40; ++i) cuadro();
    const auto g = m.llamadas("ganancia 1");
    ASSERT_EQ(g.size(), 27u);
    EXPECT_EQ(g.front(), "ganancia 1 0.03");
    EXPECT_EQ(g.back(), "ganancia 1 0.8");
    EXPECT_NEAR(e->gVoz, 0.8, 1e-9);
    // The switch off: the detector resets and the voice fades back.
    e->salvavidasOn = false;
    cuadro();
    EXPECT_FALSE(e->salvavidas.activo);
    EXPECT_NEAR(e->gVoz, 0.77, 1e-9);
}

TEST_F(EstadoCantarTest, PracticaUnaPasadaCalladaNoGuardaYUnaCantadaSuma) {
    crear();
    e->practicar(0);
    EXPECT_EQ(m.llamadas("buscar"), (std::vector<std::string>{"buscar 0.5"}));
    EXPECT_EQ(m.llamadas("tomaIniciar"), (std::vector<std::string>{"tomaIniciar 1 -"}));
    // Silent pass: the position reaches 4.6 s.
    m.pos = 3;
    cuadro();
    m.pos = 4.6;
    m.registro.clear();
    cuadro();
    EXPECT_TRUE(e->pasadas.empty());
    EXPECT_EQ(hist->pasadasPractica(), 0);
    EXPECT_EQ(m.llamadas("buscar"), (std::vector<std::string>{"buscar 0.5"}));  // next pass

    // Sung pass, the engine slow to apply the seek: one score, one pass.
    m.buscarInmediato = false;
    m.pos = 0.5;
    cuadro();
    m.res.frases = {ResultadoFrase{2.005, 4, 0.875, 4, 900}};
    m.pos = 3;
    cuadro({Trama{2.5, 60, true, true, 0}});
    m.pos = 4.7;
    m.registro.clear();
    cuadro();
    EXPECT_EQ(e->pasadas, (std::vector<int>{88}));
    EXPECT_EQ(hist->pasadasPractica(), 1);
    EXPECT_EQ(e->textoBanda(), l10n::tr().pasadaTonoTuMejor(1, "88", "88"));
    // The stale position right after the seek does not end the new pass.
    cuadro();
    cuadro();
    EXPECT_EQ(m.llamadas("buscar").size(), 1u);
    EXPECT_EQ(e->pasadas.size(), 1u);
    EXPECT_TRUE(fines.empty());  // passes never reach the end of a take
    EXPECT_EQ(e->textoFrase(0), "hola mundo");
    EXPECT_EQ(e->textoFrase(1), l10n::tr().frase(2, "0:12"));
}

TEST_F(EstadoCantarTest, LaUltimaFraseTerminaSuPasadaAlFinalDeLaCancion) {
    crear();
    e->practicar(2);
    m.pos = 18.5;
    cuadro({Trama{18.5, 60, true, true, 3}});
    // The song ends at 20 s: playback stops before 19.7 + 0.6.
    m.res.frases = {ResultadoFrase{18, 19.7, 0.5, 2, 500}};
    m.pos = 20;
    m.sonando = false;
    m.registro.clear();
    cuadro();
    EXPECT_EQ(e->pasadas, (std::vector<int>{50}));
    EXPECT_EQ(m.llamadas("buscar"), (std::vector<std::string>{"buscar 16.5"}));
}

TEST_F(EstadoCantarTest, SalirAMitadDePasadaNuncaLlegaAlFinDeToma) {
    crear();
    e->practicar(1);
    m.pos = 12.5;
    cuadro({Trama{12.5, 60, true, true, 2}});
    EXPECT_TRUE(e->tomaActiva);
    e->salirPractica();
    EXPECT_FALSE(e->tomaActiva);
    EXPECT_FALSE(e->tomaPedida);
    cuadro();
    cuadro();
    EXPECT_TRUE(fines.empty());
    EXPECT_FALSE(e->frasePractica);

    // A pass whose take a pause ended scores nothing.
    e->practicar(1);
    m.pos = 12.5;
    cuadro({Trama{12.5, 60, true, true, 2}});
    m.tomaEnCurso = false;  // the user paused and resumed
    m.res.frases = {ResultadoFrase{12, 14, 0.9, 4, 900}};
    m.pos = 14.7;
    cuadro();
    EXPECT_TRUE(e->pasadas.empty());
    EXPECT_EQ(hist->pasadasPractica(), 0);
}

TEST_F(EstadoCantarTest, TurnoDeFiestaArrancaUnaVezSinArchivoYGuardaLasTomasPausadas) {
    turno.ajuste_ = 2;
    latencia.reset();
    crear(false, notasBase(), &turno);
    // The take starts by itself, once, without a file.
    EXPECT_TRUE(e->arrancada);
    EXPECT_EQ(e->tono, 2);
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], l10n::tr().calibraLatenciaAjustesParaPuntuacion());
    ASSERT_TRUE(turno.oyente);

    m.pos = 1;
    cuadro();
    EXPECT_TRUE(e->tomaActiva);
    // First take: up to 5 s, then the host pauses.
    m.res.total = 3000;
    m.res.frases = {ResultadoFrase{2, 4, 0.8, 4, 3000}};
    m.pos = 5;
    cuadro();
    turno.oyente(OrdenTurno::pausa);
    EXPECT_TRUE(e->turnoPausado);
    cuadro();
    EXPECT_TRUE(fines.empty());
    ASSERT_EQ(e->tomasTurno.size(), 1u);
    EXPECT_EQ(e->puntos, 3000);
    turno.oyente(OrdenTurno::seguir);
    EXPECT_EQ(m.llamadas("tomaIniciar"), (std::vector<std::string>{"tomaIniciar 1 -"}));
    cuadro();
    // Second take to the end.
    m.res.total = 8000;
    m.res.frases = {ResultadoFrase{2, 4, 0.1, 0, 100}, ResultadoFrase{12, 14, 0.7, 3, 4000}};
    m.pos = 15;
    cuadro();
    EXPECT_EQ(e->puntos, 10000);  // kept plus live, capped
    m.tomaEnCurso = false;
    m.pos = 20;
    cuadro();
    ASSERT_EQ(fines.size(), 1u);
    const FinToma& f = fines[0];
    EXPECT_TRUE(f.enFiesta);
    EXPECT_FALSE(f.ruta);
    EXPECT_EQ(f.resultado.total, 10000);
    ASSERT_EQ(f.resultado.frases.size(), 2u);  // each take cut to its own span
    EXPECT_EQ(f.resultado.frases[0].valor, 0.8);
    EXPECT_EQ(f.resultado.frases[1].inicio, 12);
    EXPECT_TRUE(f.puntuado);
    EXPECT_EQ(f.puesto, 2);
    ASSERT_EQ(turno.anotados.size(), 1u);
    EXPECT_EQ(turno.anotados[0].nombre, "Ana");
    EXPECT_EQ(turno.anotados[0].titulo, "Uno");
    EXPECT_EQ(turno.anotados[0].total, 10000);
}

TEST_F(EstadoCantarTest, SaltarSaleSinPuntuar) {
    crear(false, notasBase(), &turno);
    // Loading again (back from a listened take) starts nothing more.
    e->cargarCancion();
    EXPECT_TRUE(m.llamadas("tomaIniciar").empty());
    m.tomaEnCurso = true;
    m.pos = 1;
    cuadro();
    m.res.frases = {ResultadoFrase{2, 4, 0.8, 4, 3000}};
    turno.oyente(OrdenTurno::saltar);
    EXPECT_EQ(salidas, 1);
    cuadro();
    EXPECT_TRUE(fines.empty());
    EXPECT_TRUE(turno.anotados.empty());
    e->terminar();
    EXPECT_FALSE(turno.oyente);  // the subscription is cancelled
}

TEST(NombreToma, FechaYHoraONombreSinCambios) {
    EXPECT_EQ(EstadoCantar::archivoToma(QDateTime(QDate(2024, 3, 5), QTime(7, 15, 2))),
              "20240305_071502.wav");
    EXPECT_EQ(EstadoCantar::nombreToma("/a/tomas/20240305_071502.wav"), "05/03/2024 07:15:02");
    EXPECT_EQ(EstadoCantar::nombreToma("/a/tomas/20240305_071502_mezcla.wav"),
              "20240305_071502_mezcla");
    EXPECT_EQ(EstadoCantar::nombreToma("/a/tomas/2024035_071502.wav"), "2024035_071502");
    EXPECT_EQ(EstadoCantar::nombreToma("otra.wav"), "otra");
}
