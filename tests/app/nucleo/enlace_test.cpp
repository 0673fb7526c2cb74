// The binding against the fake core: what it passes to each export and how it
// turns the answers into the application's types.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QtEndian>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "l10n/idioma.h"
#include "nucleo/nucleo.h"
#include "soporte/nucleo_falso_control.h"

namespace {

// Reaches the fake through the same path that rutaDll is compared with below, so the script and
// the call log belong to the library the binding calls.
velisto::prueba::NucleoFalso& falso() {
    return velisto::prueba::NucleoFalso::en(VELISTO_NUCLEO_FALSO);
}

// Replaces the whole script and empties the call log. Tests therefore call it before the step they
// want to observe, with "" when they need no special answers.
void guion(const std::string& texto) {
    falso().guion(texto);
}

// Returns the logged calls that start with the prefix, or the full log for an empty one. Reading
// does not clear it, so a test can look again after further calls.
std::vector<std::string> llamadas(const std::string& prefijo = "") {
    return falso().llamadas(prefijo);
}

// Gives each test a live engine and an empty log. In log lines "h" stands for the live handle and
// 0 for a null one.
class Enlace : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(falso().abierto()) << dlerror();
        // The script outlives a test, so one left behind, such as "crear nulo", would make this
        // creation fail.
        guion("");
        nucleo = Nucleo::crear();
        guion("");  // forget the creation
    }
    std::unique_ptr<Nucleo> nucleo;
};

}  // namespace

TEST(EnlaceCarga, TomaLaBibliotecaJuntoAlEjecutable) {
    // Canonical paths resolve symbolic links, so a link beside the executable equals the file it
    // points to.
    EXPECT_EQ(QFileInfo(Nucleo::rutaDll()).canonicalFilePath(),
              QFileInfo(QString::fromUtf8(VELISTO_NUCLEO_FALSO)).canonicalFilePath());
    EXPECT_EQ(Nucleo::version(), "0.1.0-falso");
}

TEST(EnlaceCarga, BibliotecaOExportacionQueFaltanDanElErrorDeLaPlataforma) {
    EXPECT_THROW(Funciones("/no/existe/libvelisto_nucleo.so"), ErrorCargaNucleo);
    Funciones tabla(QString::fromUtf8(VELISTO_NUCLEO_FALSO));
    try {
        // enlazar takes the slot to fill and the export's name separately, which lets the test ask
        // for a missing name on a valid slot. The error must carry that name.
        tabla.enlazar(&Funciones::version, "vn_no_existe");
        ADD_FAILURE() << "a missing export was bound";
    } catch (const ErrorCargaNucleo& e) {
        EXPECT_NE(std::string(e.what()).find("vn_no_existe"), std::string::npos) << e.what();
    }
    // The slot stayed empty, so a later use looks the right name up.
    EXPECT_EQ(tabla.version, nullptr);
    // enlazar returns the bound function, and the trailing parentheses call it at once.
    EXPECT_STREQ(tabla.enlazar(&Funciones::version, "vn_version")(), "0.1.0-falso");
}

TEST(EnlaceCarga, CrearPide48000SinBackendNulo) {
    guion("");
    auto n = Nucleo::crear();
    // The log shows the sample rate, then the null backend flag, which is 0 when crear gets no
    // argument.
    EXPECT_EQ(llamadas("vn_crear"), std::vector<std::string>{"vn_crear 48000 0"});
    guion("");
    auto m = Nucleo::crear(true);
    EXPECT_EQ(llamadas("vn_crear"), std::vector<std::string>{"vn_crear 48000 1"});
}

TEST(EnlaceCarga, CrearConManejadorNuloLanzaNoPudoAbrirAudio) {
    // The message comes from the translations, so the language has to be set before the failure is
    // provoked.
    l10n::ponerIdioma(QString("es"));
    guion("crear nulo");
    try {
        Nucleo::crear();
        FAIL() << "no lanzó";
    } catch (const ErrorNucleo& e) {
        EXPECT_EQ(e.mensaje(), "No se pudo abrir el audio");
        EXPECT_STREQ(e.what(), "No se pudo abrir el audio");
    }
    // The script still yields a null handle. Only the language changes between the two attempts,
    // so the text must be looked up when the error is raised.
    l10n::ponerIdioma(QString("en"));
    try {
        Nucleo::crear();
        FAIL() << "no lanzó";
    } catch (const ErrorNucleo& e) {
        EXPECT_EQ(e.mensaje(), "Couldn't open the audio");
    }
}

TEST(EnlaceCarga, DuracionArchivoSoloPorEncimaDeCero) {
    struct Caso {
        const char* respuesta;
        std::optional<double> esperado;
    };
    // NaN is not greater than zero, so it gives no duration, just like 0 and -1. The tiny 1e-9
    // passes, which shows that no tolerance is applied.
    for (const Caso& c : {Caso{"3.5", 3.5}, Caso{"0", std::nullopt}, Caso{"-1", std::nullopt},
                          Caso{"nan", std::nullopt}, Caso{"1e-9", 1e-9}}) {
        guion(std::string("duracion ") + c.respuesta);
        EXPECT_EQ(Nucleo::duracionArchivo("/x/canción.opus"), c.esperado) << c.respuesta;
    }
    // Each guion call emptied the log, so only the last case's call is left. It carries no handle,
    // because a duration can be read without an engine.
    EXPECT_EQ(llamadas(), std::vector<std::string>{"vn_duracion_archivo /x/canción.opus"});
}

TEST_F(Enlace, LeerTramasRepiteMientrasVuelvan512) {
    struct Caso {
        int colas;
        std::vector<std::string> esperadas;
    };
    // A read that returns a full 512 means more may be waiting, and a shorter one ends the loop.
    // 1030 frames take 512 + 512 + 6 and stop there, while exactly 512 need a second read that
    // returns 0.
    const std::vector<Caso> casos = {
        {0, {"vn_leer_tramas h 512 -> 0"}},
        {6, {"vn_leer_tramas h 512 -> 6"}},
        {512, {"vn_leer_tramas h 512 -> 512", "vn_leer_tramas h 512 -> 0"}},
        {1030,
         {"vn_leer_tramas h 512 -> 512", "vn_leer_tramas h 512 -> 512",
          "vn_leer_tramas h 512 -> 6"}},
    };
    for (const Caso& c : casos) {
        guion("tramas " + std::to_string(c.colas));
        const std::vector<Trama> t = nucleo->leerTramas();
        ASSERT_EQ(t.size(), static_cast<size_t>(c.colas));
        EXPECT_EQ(llamadas(), c.esperadas) << c.colas;
        // The fake derives each frame from its index. Frame 13 has time 0.13, midi 61, sonora
        // true, nota 2 and afinada false, so swapped fields or lost order would show.
        for (size_t i = 0; i < t.size(); ++i) {
            // Oldest first and converted field by field (see the fake).
            ASSERT_DOUBLE_EQ(t[i].tiempo, i * 0.01);
            ASSERT_EQ(t[i].midi, 60 + static_cast<int>(i % 12));
            ASSERT_EQ(t[i].sonora, i % 2 == 1);
            ASSERT_EQ(t[i].nota, static_cast<int>(i % 5) - 1);
            ASSERT_EQ(t[i].afinada, i % 3 == 0);
        }
    }
}

TEST_F(Enlace, MicroExternoEnTrozosDe4800) {
    struct Caso {
        int bytes;
        std::vector<int> trozos;
    };
    // A sample is two bytes: 20000 bytes are 10000 samples, sent as 4800 + 4800 + 400. With 9601
    // bytes the odd one is dropped, and a single byte makes no sample and so no call.
    for (const Caso& c : {Caso{20000, {4800, 4800, 400}}, Caso{9601, {4800}}, Caso{9600, {4800}},
                          Caso{1, {}}, Caso{0, {}}, Caso{2, {1}}}) {
        // The core taking fewer than offered changes nothing: the rest is lost.
        guion("acepta 100");
        nucleo->escribirMicroExterno(QByteArray(c.bytes, '\0'));
        std::vector<int> trozos;
        for (const std::string& l : llamadas("vn_micro_externo_escribir")) {
            int n = 0;
            // The log line goes on with the first and last sample values; only the count after the
            // handle matters here.
            std::sscanf(l.c_str(), "vn_micro_externo_escribir h %d", &n);
            trozos.push_back(n);
        }
        EXPECT_EQ(trozos, c.trozos) << c.bytes;
    }
}

TEST_F(Enlace, MicroExternoConvierte16BitsLittleEndian) {
    QByteArray bytes(4, '\0');
    // The helper writes the low byte first on any host, so the input bytes do not depend on the
    // machine. Dividing by 32768 turns -32768 into -1 and 16384 into 0.5.
    qToLittleEndian<qint16>(-32768, bytes.data());
    qToLittleEndian<qint16>(16384, bytes.data() + 2);
    nucleo->escribirMicroExterno(bytes);
    EXPECT_EQ(llamadas(),
              std::vector<std::string>{"vn_micro_externo_escribir h 2 primera=-1 ultima=0.5"});
}

TEST_F(Enlace, ResultadoLeeHastaMaxFrases) {
    guion("frases 12");
    // The core returns how many phrases exist, not how many it copied: the log reads 1 -> 12. The
    // list must be cut to the requested maximum, or it would hold eleven unfilled entries.
    Resultado uno = nucleo->resultado(1);
    EXPECT_EQ(uno.total, 7321);
    EXPECT_DOUBLE_EQ(uno.afinacion, 0.75);
    EXPECT_DOUBLE_EQ(uno.ritmo, 0.5);
    EXPECT_DOUBLE_EQ(uno.notasLargas, 0.25);
    ASSERT_EQ(uno.frases.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(uno.registros[i].cents, -10.0 + i);
        EXPECT_DOUBLE_EQ(uno.registros[i].afinado, 0.1 * (i + 1));
        EXPECT_EQ(uno.registros[i].cuenta, 100 * (i + 1));
    }
    // Without an argument the limit is 512, well above the twelve phrases, so the whole list
    // arrives.
    Resultado todo = nucleo->resultado();
    ASSERT_EQ(todo.frases.size(), 12u);
    EXPECT_DOUBLE_EQ(todo.frases[7].inicio, 7.0);
    EXPECT_DOUBLE_EQ(todo.frases[7].fin, 7.5);
    EXPECT_DOUBLE_EQ(todo.frases[7].valor, 0.07);
    EXPECT_EQ(todo.frases[7].estrellas, 1);
    EXPECT_EQ(todo.frases[7].puntos, 70);
    EXPECT_EQ(llamadas(), (std::vector<std::string>{"vn_resultado_toma h 1 -> 12",
                                                    "vn_resultado_toma h 512 -> 12"}));
}

TEST_F(Enlace, ResultadoSinTomaDaCeros) {
    // A count of -1 stands for no take. It must become an empty result, not an error and not a
    // list size.
    guion("frases -1");
    Resultado r = nucleo->resultado();
    EXPECT_EQ(r.total, 0);
    EXPECT_EQ(r.afinacion, 0);
    EXPECT_TRUE(r.frases.empty());
    EXPECT_EQ(r.registros[2].cuenta, 0);
}

TEST_F(Enlace, ReferenciaVaciaPasaCuentasCeroConPunteros) {
    // The data pointer of an empty vector may be null. The log's pn=1 and pf=1 show that the core
    // still receives real pointers along with the zero counts.
    nucleo->referencia({}, {});
    EXPECT_EQ(llamadas(), std::vector<std::string>{"vn_referencia h notas=0 frases=0 pn=1 pf=1"});
}

TEST_F(Enlace, ReferenciaConvierteNotasYFrases) {
    NotaRef n;
    n.inicio = 1;
    n.fin = 2;
    n.midi = 60.5;
    n.confianza = 0.5;
    n.dorada = true;
    // The log prints the first note as start, end, midi, golden flag and confidence, so the flag
    // goes before the confidence. Passing the note twice checks the count.
    nucleo->referencia({n, n}, {FraseRef{0.5, 4}});
    EXPECT_EQ(llamadas(), std::vector<std::string>{
                              "vn_referencia h notas=2 frases=1 pn=1 pf=1 n0=1,2,60.5,1,0.5 "
                              "f0=0.5,4"});
}

TEST_F(Enlace, FallosLanzanErrorNucleoConElTextoDelMotor) {
    struct Caso {
        const char* funcion;
        std::function<void(Nucleo&)> llamar;
    };
    const std::vector<Caso> casos = {
        {"vn_cargar_pista", [](Nucleo& n) { n.cargarPista(1, "/no/hay.opus"); }},
        {"vn_referencia", [](Nucleo& n) { n.referencia({}, {}); }},
        {"vn_toma_iniciar", [](Nucleo& n) { n.tomaIniciar(1, std::nullopt); }},
    };
    for (const Caso& c : casos) {
        // The first script line makes the named export return -1 and the second sets the text of
        // the last error. That text must reach the exception unchanged.
        guion(std::string("codigo ") + c.funcion + " -1\nerror no se puede leer la pista: x");
        try {
            c.llamar(*nucleo);
            // This records the failure without leaving the test, so the remaining functions are
            // still tried.
            ADD_FAILURE() << c.funcion << " no lanzó";
        } catch (const ErrorNucleo& e) {
            EXPECT_EQ(e.mensaje(), "no se puede leer la pista: x") << c.funcion;
        }
    }
}

TEST_F(Enlace, TomaIniciarConRutaNulaPasaPunteroNulo) {
    // A take without a file must pass a null pointer, which the core can tell apart from an empty
    // path.
    nucleo->tomaIniciar(7, std::nullopt);
    nucleo->tomaIniciar(2, QString("/t/2026_ñ.wav"));
    EXPECT_EQ(llamadas(), (std::vector<std::string>{"vn_toma_iniciar h 7 null",
                                                    "vn_toma_iniciar h 2 /t/2026_ñ.wav"}));
}

TEST_F(Enlace, ParametrosYConsultas) {
    // A refused calibration is an ordinary answer here: calibrarIniciar returns false where the
    // calls in the failure test above throw.
    guion("codigo vn_calibrar_iniciar -1");
    nucleo->ganancia(0, 0.25);
    nucleo->tono(-2);
    // Called without an argument, this sends 1, so formant handling is switched on.
    nucleo->formantes();
    nucleo->eco(true);
    nucleo->escucha(false);
    EXPECT_FALSE(nucleo->calibrarIniciar());
    const EstadoCalibracion e = nucleo->calibrarEstado();
    EXPECT_EQ(e.estado, 1);
    EXPECT_DOUBLE_EQ(e.latencia, 0.125);
    EXPECT_DOUBLE_EQ(e.dispersion, 1.5);
    EXPECT_TRUE(nucleo->reproduciendo());
    EXPECT_DOUBLE_EQ(nucleo->posicion(), 12.5);
    EXPECT_EQ(llamadas(),
              (std::vector<std::string>{"vn_fijar_ganancia h 0 0.25", "vn_fijar_tono h -2",
                                        "vn_fijar_formantes h 1", "vn_eco h 1", "vn_escucha h 0",
                                        "vn_calibrar_iniciar h", "vn_calibrar_estado h",
                                        "vn_reproduciendo h", "vn_posicion h"}));
}

TEST_F(Enlace, TrasDestruirNingunaLlamadaLlevaElManejador) {
    nucleo->destruir();
    EXPECT_TRUE(nucleo->destruido());
    nucleo->destruir();  // a second shut-down frees nothing twice
    // Calls after the shut-down still reach the core, but with a null handle in place of the freed
    // one. The eight bytes below arrive as four samples.
    nucleo->reproducir();
    nucleo->escribirMicroExterno(QByteArray(8, '\0'));
    EXPECT_FALSE(nucleo->reproduciendo());
    EXPECT_TRUE(nucleo->leerTramas().empty());
    // This one leaves no line in the log below: the empty text is given without asking the core.
    EXPECT_EQ(nucleo->ultimoError(), "");
    EXPECT_EQ(llamadas(),
              (std::vector<std::string>{"vn_destruir h", "vn_reproducir 0",
                                        "vn_micro_externo_escribir 0 4 primera=0 ultima=0",
                                        "vn_reproduciendo 0", "vn_leer_tramas 0 512 -> 0"}));
    // The destructor runs on an engine that was already shut down, and the log must still hold a
    // single vn_destruir.
    nucleo.reset();
    EXPECT_TRUE(llamadas("vn_destruir h").size() == 1u);
}

TEST_F(Enlace, ElDestructorDestruyeElMotor) {
    nucleo.reset();
    EXPECT_EQ(llamadas(), std::vector<std::string>{"vn_destruir h"});
}

TEST(EnlaceExportar, LosEfectosEmpiezanEnLosDelNucleo) {
    guion("");
    const Efectos e = Nucleo::efectosDefecto();
    // The fake's defaults differ from those the real core test expects, such as a reverb of 0.2
    // against 0.18, so they can only have come from the loaded library.
    EXPECT_FLOAT_EQ(e.correccion, 0.1f);
    EXPECT_TRUE(e.nivelador);
    EXPECT_FLOAT_EQ(e.eco, 0.05f);
    EXPECT_FLOAT_EQ(e.reverb, 0.2f);
    EXPECT_EQ(e.armonia, 0.0);
    EXPECT_EQ(e.voces, 2);
}

TEST(EnlaceExportar, PasaLosValoresDelNucleoPistasNulasYGananciasCero) {
    guion("");
    Efectos fx;
    fx.correccion = 0.5;
    fx.nivelador = false;
    fx.eco = 0.25;
    fx.reverb = 0.5;
    fx.armonia = 0.75;
    fx.voces = 3;
    NotaRef n;
    n.midi = 62;
    // Two stems and two gains fill three slots in the core: the missing stem goes as null and its
    // gain as 0. In the fx list the six fields set above replace the defaults, and the other
    // values, such as 41 and 321, stay as the fake gave them.
    Nucleo::exportarToma(fx, {1.0, 0.5}, {n}, {QString("/p/a.opus"), QString("/p/v.opus")},
                         "/t/toma.wav", "/s/mezcla.wav", 1.5, 0.9, -2);
    EXPECT_EQ(llamadas("vn_exportar_toma"),
              std::vector<std::string>{
                  "vn_exportar_toma /t/toma.wav 1.5 0.9 -2 notas=1 pn=1 "
                  // The values the dialog does not control are the core's.
                  "fx=0.5,41,0,-17,2.5,0.25,321,0.35,0.5,0.6,0.45,0.75,3 "
                  "pistas=/p/a.opus,/p/v.opus,null g=1,0.5,0 voz=1 solo=0 bits=16 /s/mezcla.wav"});
}

TEST(EnlaceExportar, ElErrorSeLeeEnElHiloQueExporta) {
    guion("codigo vn_exportar_toma -2\nerror_hilo texto de otro hilo");
    QString mensaje;
    // A worker with its own table, as the singing feature's export runs.
    std::thread hilo([&] {
        try {
            Nucleo::exportarToma(Efectos{}, {}, {}, {std::nullopt, QString("/v")}, "/t/x.wav",
                                 "/s/y.wav", 0, 1, 0);
        } catch (const ErrorNucleo& e) {
            // The error is caught inside the worker, since an exception that leaves a thread's
            // function ends the program. Only the text is carried out.
            mensaje = e.mensaje();
        }
    });
    // Joining first makes the worker's write to mensaje visible here and rules out a race on it.
    hilo.join();
    // The expected text names the take passed to this export, not the text scripted as error_hilo.
    EXPECT_EQ(mensaje, "no se puede leer la toma: /t/x.wav");
    const auto l = llamadas();
    // The defaults are fetched first because the exported settings start from them. The export
    // follows, and then the error is read with a null handle, as no engine is involved.
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "vn_efectos_defecto");
    // With no gains given, the three slots all get 0, and a stem without a path stays null in its
    // own place.
    EXPECT_NE(l[1].find("pistas=null,/v,null g=0,0,0"), std::string::npos) << l[1];
    EXPECT_EQ(l[2], "vn_ultimo_error 0");
}
