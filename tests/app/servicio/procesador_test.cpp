// The processing service's supervisor and client against the fake service,
// started through the real code path (the fake program's python3, a fake
// docker on PATH).
#include "servicio/procesador.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <chrono>

#include "comun/futuro.h"
#include "l10n/idioma.h"
#include "servicio/error_procesado.h"
#include "soporte/app_qt.h"
#include "soporte/futuro_prueba.h"
#include "soporte/puerto_servicio.h"
#include "soporte/servicio_falso.h"
#include "soporte/servidor_falso.h"

using namespace std::chrono_literals;
using velisto::prueba::ProgramaFalso;
using velisto::prueba::ServidorFalso;
using Json = nlohmann::ordered_json;

namespace {

// Polls and pauses are short so the tests run quickly, but the start limit stays at 20 s, because
// each start launches a real Python process. Tests about a limit change just that field.
OpcionesProcesador rapidas() {
    OpcionesProcesador o;
    o.puerto = velisto::prueba::puertoServicioPrueba();
    o.plazoArranque = 20s;
    o.pausa = 50ms;
    o.intervaloSeguir = 50ms;
    o.inactividad = 5s;
    o.esperaParar = 5s;
    return o;
}

// The answer on /v1/estado that lets a start succeed. The first test also reads "gpu" back through
// the client.
Json estadoListo() {
    return {{"json", {{"gpu", "Tarjeta"}}}};
}

// Whether a process is gone (or only a zombie waiting for its reaper).
bool muerto(qint64 pid) {
    // Signal 0 delivers nothing and only asks whether the process can be signalled; an error is
    // taken as gone.
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return true;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    // The process may end between the two checks, and then its /proc entry is missing.
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QByteArray s = f.readAll();
    // The line reads "pid (name) state ...", and the name may itself hold spaces and parentheses,
    // so the last ')' is the one that closes it. In "123 (a) b) Z 1" it is at index 9 and the
    // state at 11. The size test keeps a cut line from being read past its end.
    const qsizetype cierre = s.lastIndexOf(')');
    return cierre > 0 && s.size() > cierre + 2 && s.at(cierre + 2) == 'Z';
}

// Gives each test a new data path, a builder for the supervisor and a start that can be compared
// with an expected message. The client tests below derive from it.
class Procesado : public ::testing::Test {
  protected:
    // Runs once per suite. The futures need the Qt application, and the language is fixed because
    // failures are compared with translated texts.
    static void SetUpTestSuite() {
        velisto::prueba::appQt();
        l10n::ponerIdioma(QStringLiteral("es"));
    }
    void SetUp() override {
        // A value inherited from the shell, or left by another test, must not decide how the
        // service is started.
        qunsetenv("VELISTO_DOCKER");
        // The inner folder "datos" is only named here, not created; the first test checks that a
        // start creates it.
        datos = QString::fromStdString(velisto::prueba::carpetaTemporal("servicio")) + "/datos";
    }

    // The model folder is a fixed path that needs no files; it only has to come back as TORCH_HOME
    // in the child's environment.
    std::unique_ptr<Procesador> hacer(const ProgramaFalso& p, OpcionesProcesador o = rapidas()) {
        return std::make_unique<Procesador>(datos, p.carpeta(), QStringLiteral("/modelos/x"), o);
    }

    // Starts and waits; answers the failure's message ("" on success).
    QString arrancar(Procesador& p, int ms = 20000) {
        QFuture<void> f = p.arrancar();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(velisto::prueba::terminar(f, ms));
        return velisto::prueba::mensajeDeFallo(f);
    }

    QString datos;
};

// Compares what the child recorded about its own launch (arguments, folder, environment and group)
// with what the supervisor must give it, then checks the requests.
TEST_F(Procesado, ArrancaConSuLineaSuEntornoYSuClaveEnOtroPuertoSi8765EstaOcupado) {
    QTcpServer ocupado;
    // The listen fails if another program already has the port, and that program could release it
    // at any moment. The ports are therefore compared only when this test holds 8765 itself.
    const bool tengo8765 = ocupado.listen(QHostAddress::LocalHost, 8765);
    ProgramaFalso prog(Json{{"rutas", {{"/v1/estado", estadoListo()}}}});
    OpcionesProcesador o = rapidas();
    o.puerto = 8765;
    auto p = hacer(prog, o);
    ASSERT_EQ(arrancar(*p), "");
    if (tengo8765) EXPECT_NE(p->puerto(), 8765);

    const auto a = prog.arranques();
    ASSERT_EQ(a.size(), 1u);
    // The port in the arguments is the one finally chosen, as p->puerto() reports it, not the one
    // asked for in the options.
    EXPECT_EQ(a[0]["argv"], Json({"-m", "uvicorn", "paquete.servicio:app", "--host", "127.0.0.1",
                                  "--port", std::to_string(p->puerto())}));
    // Canonical, because a process sees its working folder with symbolic links resolved, and the
    // temporary folder may lie behind one.
    EXPECT_EQ(a[0]["cwd"], QDir(prog.carpeta()).canonicalPath().toStdString());
    const Json& env = a[0]["env"];
    const std::string clave = env["CLAVE_SERVICIO"];
    // The key is 16 lowercase hexadecimal digits: the search for any other character must find
    // nothing.
    EXPECT_EQ(clave.size(), 16u);
    EXPECT_EQ(clave.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The child is told the process id of this program, its parent.
    EXPECT_EQ(env["PADRE_PID"], std::to_string(QCoreApplication::applicationPid()));
    EXPECT_EQ(env["DATOS"], datos.toStdString());
    EXPECT_EQ(env["TORCH_HOME"], "/modelos/x");
    EXPECT_EQ(env["PYTHONUNBUFFERED"], "1");
    // (the test machine's python3 may be a shim that puts its own entries first)
    EXPECT_TRUE(QString::fromStdString(env["PATH"])
                    .endsWith(prog.carpeta() + "/ffmpeg:" + qEnvironmentVariable("PATH")));
    EXPECT_TRUE(QDir(datos).exists());
    // The child leads its own group.
    EXPECT_EQ(a[0]["pgid"], a[0]["pid"]);

    // Every request carries the key, and goes to the chosen port.
    QFuture<Json> e = p->estado();
    ASSERT_TRUE(velisto::prueba::terminar(e));
    EXPECT_EQ(e.result()["gpu"], "Tarjeta");
    // Covers the supervisor's own probe as well as the call above.
    for (const Json& r : prog.peticiones()) EXPECT_EQ(r["cabeceras"]["x-clave"], clave);
    // One request came from the start, which found the service ready at once when it answered, and
    // one from estado().
    EXPECT_EQ(prog.peticiones("/v1/estado").size(), 2u);
    QFuture<void> fin = p->parar();
    EXPECT_TRUE(velisto::prueba::terminar(fin));
}

TEST_F(Procesado, UnHijoQueSaleAlArrancarFallaEnSeguidaConLosUltimos600Caracteres) {
    // With the two leading spaces and the newline the child writes 903 characters. Trimmed they
    // are 900, and the last 600 are exactly the z's: one 'a' in the message would mean the cut is
    // in the wrong place.
    const std::string texto = std::string(300, 'a') + std::string(600, 'z');
    ProgramaFalso prog(Json{{"arranque", {{"error", "  " + texto + "\n"}, {"salir", 3}}}});
    OpcionesProcesador o = rapidas();
    o.plazoArranque = 120s;  // must not be waited for
    auto p = hacer(prog, o);
    const auto antes = std::chrono::steady_clock::now();
    EXPECT_EQ(arrancar(*p, 30000), l10n::tr().procesadoCerroArrancarSalida(
                                       QString::fromStdString(std::string(600, 'z'))));
    // The 30 s bound against a limit of 120 s shows that the child's exit ended the start, not the
    // clock.
    EXPECT_LT(std::chrono::steady_clock::now() - antes, 30s);

    // A child that ends without writing anything gets the message that has no excerpt, even though
    // its exit status is 0.
    ProgramaFalso mudo(Json{{"arranque", {{"salir", 0}}}});
    auto q = hacer(mudo);
    EXPECT_EQ(arrancar(*q), l10n::tr().procesadoCerroArrancar());
}

TEST_F(Procesado, LaSalidaGuardaLoUltimoSinPartirCaracteres) {
    // 10000 two-byte characters: chunks split characters in the middle.
    QString mucho;
    // 9999 characters of two bytes and a final '#' of one make 19999 bytes but 10000 characters.
    // The '#' shows when the whole output has arrived.
    for (int i = 0; i < 9999; ++i) mucho += QChar(0x00F1);
    mucho += QLatin1Char('#');
    // The child prints but never answers requests, so the start stays pending while its output is
    // examined.
    ProgramaFalso prog(Json{{"arranque", {{"salida", mucho.toStdString()}, {"mudo", true}}}});
    auto p = hacer(prog);
    QFuture<void> f = p->arrancar();
    ASSERT_TRUE(velisto::prueba::esperar([&] { return p->salida().endsWith('#'); }, 20000));
    // The kept tail may vary between 4000 and 8000 characters, since output arrives in chunks
    // whose sizes the test does not control.
    EXPECT_GE(p->salida().size(), 4000);
    EXPECT_LE(p->salida().size(), 8000);
    // What is kept must be an exact suffix of the output, with no gap or repeated piece where
    // chunks meet.
    EXPECT_TRUE(mucho.endsWith(p->salida()));
    // U+FFFD is what UTF-8 decoding leaves in place of a character cut in half.
    EXPECT_FALSE(p->salida().contains(QChar(0xFFFD)));
    QFuture<void> fin = p->parar();
    EXPECT_TRUE(velisto::prueba::terminar(fin));
    EXPECT_TRUE(f.isFinished());  // the start ended with the stop
}

TEST_F(Procesado, SinRespuestaFallaAlPlazoYElReintentoAcabaConElHijoViejo) {
    ProgramaFalso prog(Json{{"arranque", {{"mudo", true}}}});
    OpcionesProcesador o = rapidas();
    // The one limit serves both starts: the silent child waits it out, and
    // the retry's child must answer within it, which on a busy machine
    // takes Python seconds (1.5 s failed there).
    o.plazoArranque = 10s;
    auto p = hacer(prog, o);
    // The wait of 30 s is longer than the 10 s limit, so it is the supervisor that gives up and
    // not the test.
    EXPECT_EQ(arrancar(*p, 30000), l10n::tr().procesadoNoResponde());
    ASSERT_TRUE(velisto::prueba::esperar([&] { return prog.arranques().size() == 1; }));
    const qint64 viejo = prog.arranques()[0]["pid"];
    EXPECT_FALSE(muerto(viejo));  // a failed start stops nothing

    // Changes the script before the retry; otherwise the second start would meet a service as
    // silent as the first.
    prog.fijarEscenario({{"rutas", {{"/v1/estado", estadoListo()}}}});
    EXPECT_EQ(arrancar(*p), "");
    // Checked without waiting: the old child must already be gone when the retry reports success,
    // so that two services never share the data folder.
    EXPECT_TRUE(muerto(viejo));
    const auto a = prog.arranques();
    ASSERT_EQ(a.size(), 2u);
    // The key belongs to the Procesador and not to one launch, so a retry keeps it.
    EXPECT_EQ(a[1]["env"]["CLAVE_SERVICIO"], a[0]["env"]["CLAVE_SERVICIO"]);
    QFuture<void> fin = p->parar();
    EXPECT_TRUE(velisto::prueba::terminar(fin));
}

TEST_F(Procesado, PararNoDejaNadaNiElNieto) {
    // The fake service starts a process of its own, the grandchild, and records its id beside its
    // own.
    ProgramaFalso prog(
        Json{{"arranque", {{"nieto", true}}}, {"rutas", {{"/v1/estado", estadoListo()}}}});
    auto p = hacer(prog);
    ASSERT_EQ(arrancar(*p), "");
    const Json a = prog.arranques().at(0);
    const qint64 hijo = a["pid"], nieto = a["nieto"];
    // Without this check a grandchild that never ran would count as one that was stopped.
    ASSERT_FALSE(muerto(nieto));
    QFuture<void> fin = p->parar();
    ASSERT_TRUE(velisto::prueba::terminar(fin));
    // Awaited: the child is gone when the stop completes.
    EXPECT_TRUE(muerto(hijo));
    // Only the child is awaited by the stop. The grandchild is not this program's to reap, so its
    // end may show a moment later and is polled for.
    EXPECT_TRUE(velisto::prueba::esperar([&] { return muerto(nieto); }));
    // 0 means that there is no child.
    EXPECT_EQ(p->pidHijo(), 0);
}

// With no program folder and no container chosen there is nothing to launch, so the failure tells
// the user what is missing.
TEST_F(Procesado, SinProgramaNiContenedorFalta) {
    Procesador p(datos, std::nullopt, QStringLiteral("/m"), rapidas());
    EXPECT_EQ(arrancar(p), l10n::tr().faltaProgramaProcesadoDescargaloDesde());
}

TEST_F(Procesado, EnContenedorLaClaveSoloVaEnElEntornoDeDocker) {
    ProgramaFalso prog(Json{{"rutas", {{"/v1/estado", estadoListo()}}}});
    const QString bin = QString::fromStdString(velisto::prueba::carpetaTemporal("bin"));
    ProgramaFalso::escribirDocker(bin, prog.carpeta());
    const QByteArray path = qgetenv("PATH");
    // The folder goes first in PATH, so its docker is found before an installed one.
    qputenv("PATH", bin.toUtf8() + ":" + path);
    qputenv("VELISTO_DOCKER", "");
    Procesador p(datos, std::nullopt, QStringLiteral("/m"), rapidas());
    // The message is only stored here. An ASSERT returns from the test at once, so checking it
    // before PATH and the variable are restored would leave the changed ones to the tests that
    // follow.
    const QString fallo = arrancar(p);
    QFuture<void> fin = p.parar();
    EXPECT_TRUE(velisto::prueba::terminar(fin));
    qputenv("PATH", path);
    qunsetenv("VELISTO_DOCKER");
    ASSERT_EQ(fallo, "");
    EXPECT_TRUE(p.enDocker());

    QFile f(bin + "/docker.jsonl");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<Json> llamadas;
    // The record has one JSON object per line, and the split leaves an empty piece after the last
    // newline.
    for (const QByteArray& l : f.readAll().split('\n'))
        if (!l.isEmpty()) llamadas.push_back(Json::parse(l.toStdString()));
    // Three calls: a removal of any container left under the name, the run, and the removal made
    // by the stop.
    ASSERT_EQ(llamadas.size(), 3u);
    EXPECT_EQ(llamadas[0]["args"], Json({"rm", "-f", "velisto-servicio"}));
    // Removing a container does not need the key, so that call must not carry it.
    EXPECT_TRUE(llamadas[0]["env"]["CLAVE_SERVICIO"].is_null());
    const std::string n = std::to_string(p.puerto());
    const Json esperados = {"run",
                            "-d",
                            "--name",
                            "velisto-servicio",
                            "--gpus",
                            "all",
                            "-p",
                            "127.0.0.1:" + n + ":" + n,
                            "-e",
                            "TORCH_HOME=/modelos",
                            "-e",
                            "CLAVE_SERVICIO",
                            "-v",
                            "mirelda_modelos:/modelos",
                            "-v",
                            datos.toStdString() + ":/datos",
                            "--entrypoint",
                            "uvicorn",
                            "velisto-procesar",
                            "paquete.servicio:app",
                            "--host",
                            "0.0.0.0",
                            "--port",
                            n};
    EXPECT_EQ(llamadas[1]["args"], esperados);
    EXPECT_EQ(llamadas[1]["args"].size(), 24u);
    const Json clave = llamadas[1]["env"]["CLAVE_SERVICIO"];
    ASSERT_TRUE(clave.is_string());
    // The key passed by name really arrives: the service saw the same value that docker had in its
    // environment.
    EXPECT_EQ(prog.arranques().at(0)["env"]["CLAVE_SERVICIO"], clave);
    EXPECT_EQ(llamadas[2]["args"], Json({"rm", "-f", "velisto-servicio"}));
    // The container's run command failing: its standard error, trimmed.
    QFile(bin + "/falla").open(QIODevice::WriteOnly);
    QFile g(bin + "/falla");
    g.open(QIODevice::WriteOnly);
    // The spaces and the newline around the text must be gone from the message, which shows "sin
    // imagen" alone.
    g.write("  sin imagen \n");
    g.close();
    qputenv("PATH", bin.toUtf8() + ":" + path);
    qputenv("VELISTO_DOCKER", "1");
    Procesador q(datos, std::nullopt, QStringLiteral("/m"), rapidas());
    const QString fallo2 = arrancar(q);
    // Restored before the comparison, as above, so no outcome leaves the changed PATH behind.
    qputenv("PATH", path);
    qunsetenv("VELISTO_DOCKER");
    EXPECT_EQ(fallo2, l10n::tr().noPudoArrancarProcesado(QStringLiteral("sin imagen")));
}

// The client: a started fake service with the routes of one case.
class Cliente : public Procesado {
  protected:
    // Started; stopped by TearDown.
    Procesador* servicio(Json rutas, OpcionesProcesador o = rapidas()) {
        // The first call in a test fixes the routes. A later call, such as servicio({}, o),
        // ignores its routes and starts another Procesador on the same fake program, so both share
        // its routes and its request records while their options differ.
        if (!prog) {
            rutas["/v1/estado"] = estadoListo();
            prog = std::make_unique<ProgramaFalso>(Json{{"rutas", rutas}});
        }
        // The vector owns every Procesador. The pointer handed out stays valid when the vector
        // grows, because only the unique_ptr moves and not the object.
        vivos.push_back(hacer(*prog, o));
        EXPECT_EQ(arrancar(*vivos.back()), "");
        return vivos.back().get();
    }
    void TearDown() override {
        // Each service is stopped and awaited while the fake program still exists, so no child
        // outlives its test.
        for (auto& p : vivos) {
            QFuture<void> f = p->parar();
            velisto::prueba::terminar(f);
        }
    }
    // For calls that must succeed: a failure message is reported first, and then result() rethrows
    // the stored exception, which ends the test.
    template <class T>
    T resultado(QFuture<T> f) {
        EXPECT_TRUE(velisto::prueba::terminar(f));
        EXPECT_EQ(velisto::prueba::mensajeDeFallo(f), "");
        return f.result();
    }
    // Declared before the supervisors, so it is destroyed after them.
    std::unique_ptr<ProgramaFalso> prog;
    std::vector<std::unique_ptr<Procesador>> vivos;
};

TEST_F(Cliente, ElLectorDeRespuestasTomaElDetalleOElCuerpo) {
    const std::string sinDetalle = R"({"otro": 1})";
    auto p = servicio(
        {{"/v1/trabajos/a", {{"estado", 422}, {"json", {{"detail", "Formato raro"}}}}},
         {"/v1/trabajos/b", {{"estado", 500}, {"cuerpo", "se rompió"}}},
         {"/v1/trabajos/c", {{"estado", 404}, {"cuerpo", sinDetalle}}},
         {"/v1/trabajos/d", {{"estado", 422}, {"json", {{"detail", {1, "x"}}}}}},
         {"/v1/trabajos/e", {{"json", {{"id", "e"}, {"estado", "listo"}, {"progreso", "mucho"}}}}},
         {"/v1/trabajos/f", {{"cuerpo", "[1]"}}}});
    // Four kinds of error answer: a text "detail" is shown as it is, a plain body is used whole,
    // JSON without "detail" is also used whole, and a "detail" that is not text is written as
    // compact JSON, [1,"x"].
    const std::pair<const char*, QString> casos[] = {
        {"a", "Formato raro"},
        {"b", "se rompió"},
        {"c", QString::fromStdString(sinDetalle)},
        {"d", R"([1,"x"])"},
    };
    for (const auto& [id, mensaje] : casos) {
        QFuture<EstadoTrabajo> f = p->trabajo(id);
        ASSERT_TRUE(velisto::prueba::terminar(f));
        EXPECT_EQ(velisto::prueba::mensajeDeFallo(f), mensaje) << id;
        // The message alone does not show the type; waiting on the future rethrows the exception
        // itself.
        EXPECT_THROW(f.waitForFinished(), ErrorProcesado);
    }
    QFuture<EstadoTrabajo> e = p->trabajo("e");
    ASSERT_TRUE(velisto::prueba::terminar(e));
    // The progress here is text where a number is expected. The answer is no service error, so the
    // failure comes from reading its fields and has its own type.
    EXPECT_THROW(e.waitForFinished(), ErrorTipoDatos);
    QFuture<EstadoTrabajo> f = p->trabajo("f");
    ASSERT_TRUE(velisto::prueba::terminar(f));
    // Valid JSON, but an array where a job must be an object.
    EXPECT_THROW(f.waitForFinished(), ErrorTipoDatos);
}

TEST_F(Cliente, SeguirEntregaCadaEstadoHastaElFinal) {
    // Shared by both routes: the last state of job t and the only state of job y.
    const Json listo = {
        {"json", {{"id", "t"}, {"estado", "listo"}, {"progreso", 1}, {"paquete", "p"}}}};
    auto p =
        servicio({{"/v1/trabajos/t",
                   Json::array({{{"json", {{"id", "t"}, {"estado", "en_cola"}, {"progreso", 0}}}},
                                {{"json",
                                  {{"id", "t"},
                                   {"estado", "corriendo"},
                                   {"paso", "melodia"},
                                   {"progreso", 0.5},
                                   {"mensaje", nullptr}}}},
                                listo})},
                  {"/v1/trabajos/y", listo}});
    QObject oyente;
    std::vector<EstadoTrabajo> vistos;
    EstadoTrabajo ultimo =
        resultado(p->seguir("t", &oyente, [&](const EstadoTrabajo& e) { vistos.push_back(e); }));
    // Queued, running and finished are each delivered, the last one included, and the future ends
    // with that same last state.
    ASSERT_EQ(vistos.size(), 3u);
    EXPECT_EQ(vistos[0].pasoLegible(), l10n::tr().cola());
    EXPECT_EQ(vistos[1].pasoLegible(), l10n::tr().sacandoMelodia());
    // A null message in the JSON becomes an empty text.
    EXPECT_EQ(vistos[1].mensaje, "");
    EXPECT_EQ(ultimo.paquete, QString("p"));

    // Already finished: exactly one state.
    vistos.clear();
    resultado(p->seguir("y", &oyente, [&](const EstadoTrabajo& e) { vistos.push_back(e); }));
    EXPECT_EQ(vistos.size(), 1u);
    // One request is enough: a finished job is not polled again.
    EXPECT_EQ(prog->peticiones("/v1/trabajos/y").size(), 1u);
}

TEST_F(Cliente, SeguirParaCuandoSuOyenteSeVa) {
    auto p = servicio({{"/v1/trabajos/t",
                        {{"json", {{"id", "t"}, {"estado", "corriendo"}, {"progreso", 0.1}}}}}});
    auto oyente = std::make_unique<QObject>();
    int vistos = 0;
    // The callback destroys its own listener while the second state is being delivered. The follow
    // must survive that, stop polling and still finish its future, or the wait below would run
    // out.
    QFuture<EstadoTrabajo> f = p->seguir("t", oyente.get(), [&](const EstadoTrabajo&) {
        if (++vistos == 2) oyente.reset();
    });
    ASSERT_TRUE(velisto::prueba::terminar(f));
    QTest::qWait(200);  // several poll intervals: nothing more is asked
    EXPECT_EQ(vistos, 2);
    // Exactly the two requests whose states were seen, with none after the listener was gone.
    EXPECT_EQ(prog->peticiones("/v1/trabajos/t").size(), 2u);
}

TEST_F(Cliente, ElManifiestoBuscaSuPaquete) {
    // The wanted package comes second in the list, so taking the first entry would give "en" and
    // fail.
    auto p = servicio(
        {{"/v1/paquetes",
          {{"json", Json::array({{{"id", "otro"}, {"idioma", {{"codigo", "en"}}}},
                                 {{"id", "p1"},
                                  {"idioma", {{"codigo", "es"}, {"confirmado", true}}}}})}}}});
    EXPECT_EQ(resultado(p->manifest("p1"))["idioma"]["codigo"], "es");
    QFuture<Json> f = p->manifest("nada");
    ASSERT_TRUE(velisto::prueba::terminar(f));
    // An id that is not in the list is a failure that names the id, not an empty result.
    EXPECT_EQ(velisto::prueba::mensajeDeFallo(f), l10n::tr().paqueteNoEstaServicio("nada"));
}

TEST_F(Cliente, SubirMandaLosCamposEnOrdenYElArchivoConSuNombreEscapado) {
    const QString dir = QString::fromStdString(velisto::prueba::carpetaTemporal("subir"));
    // The quote would end the quoted file name in the part's header early, and the newline would
    // break the header line.
    const QString ruta = dir + "/can\"ción\n1.mp3";
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100000, 'a'));
    f.close();
    const Json nuevo = {{"json", {{"id", "t"}, {"estado", "en_cola"}, {"progreso", 0}}}};
    auto p = servicio({{"/v1/trabajos", nuevo}});
    EXPECT_EQ(resultado(p->subir(ruta, "Título", std::nullopt, std::nullopt)).id, "t");
    EXPECT_EQ(resultado(p->subir(ruta, "T", QString("Ártista"), QString("es"))).id, "t");
    const auto fs = prog->formularios();
    ASSERT_EQ(fs.size(), 2u);
    // Values that are not given are left out of the form, not sent empty.
    EXPECT_EQ(fs[0]["orden"], Json({"titulo", "archivo"}));
    EXPECT_EQ(fs[0]["campos"]["titulo"], "Título");
    // The file comes last, after all the text fields. The service can then read those before the
    // long part arrives.
    EXPECT_EQ(fs[1]["orden"], Json({"idioma", "titulo", "artista", "archivo"}));
    EXPECT_EQ(fs[1]["campos"]["artista"], "Ártista");
    const Json& a = fs[0]["archivo"];
    EXPECT_EQ(a["bytes"], 100000);
    EXPECT_EQ(a["largo"], "100000");
    EXPECT_EQ(a["tipo"], "application/octet-stream");
    // Only the quote and the newline are encoded, as %22 and %0A; the accented letter goes as
    // plain UTF-8.
    EXPECT_EQ(a["disposicion"], "form-data; name=\"archivo\"; filename=\"can%22ción%0A1.mp3\"");

    QFuture<EstadoTrabajo> falta = p->subir(dir + "/no-existe.mp3", "T", {}, {});
    ASSERT_TRUE(velisto::prueba::terminar(falta));
    EXPECT_THROW(falta.waitForFinished(), ErrorArchivo);
    // The count is still 2: a file that cannot be opened fails before anything is sent.
    EXPECT_EQ(prog->formularios().size(), 2u);
}

TEST_F(Cliente, DescargarEscribeElPaqueteYUnBorradoFallidoLoConserva) {
    const QString dir = QString::fromStdString(velisto::prueba::carpetaTemporal("bajar"));
    const QString origen = dir + "/origen.bin";
    QFile f(origen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300000, 'q'));
    f.close();
    // A download takes two requests: the package from /v1/paquetes/ID.velisto and then a DELETE on
    // /v1/paquetes/ID. The routes let each of the two go wrong separately.
    auto p = servicio({{"/v1/paquetes/p1.velisto", {{"archivo", origen.toStdString()}}},
                       {"/v1/paquetes/p1", {{"cuerpo", ""}}},
                       {"/v1/paquetes/p2.velisto", {{"archivo", origen.toStdString()}}},
                       {"/v1/paquetes/p2", {{"sin_respuesta", true}}},
                       {"/v1/paquetes/p3.velisto", {{"estado", 204}}},
                       {"/v1/paquetes/..%2Fx%20y.velisto", {{"archivo", origen.toStdString()}}}});
    EXPECT_EQ(resultado(p->descargar("p1", dir)), dir + "/p1.velisto");
    EXPECT_EQ(QFileInfo(dir + "/p1.velisto").size(), 300000);
    const auto borrado = prog->peticiones("/v1/paquetes/p1");
    ASSERT_EQ(borrado.size(), 1u);
    EXPECT_EQ(borrado[0]["metodo"], "DELETE");
    // The delete carries the same key that the child received in its environment.
    EXPECT_EQ(borrado[0]["cabeceras"]["x-clave"], prog->arranques()[0]["env"]["CLAVE_SERVICIO"]);

    // A delete that never answers fails after the idle limit: the song stays.
    // The limit is the download's too, whose answer a busy machine can hold
    // back for a second.
    OpcionesProcesador o = rapidas();
    o.inactividad = 3s;
    auto* q = servicio({}, o);
    // The download still succeeds with its path: the delete only tidies the service, and by then
    // the song is on disk.
    EXPECT_EQ(resultado(q->descargar("p2", dir)), dir + "/p2.velisto");
    EXPECT_EQ(QFileInfo(dir + "/p2.velisto").size(), 300000);

    QFuture<QString> otro = p->descargar("p3", dir);
    ASSERT_TRUE(velisto::prueba::terminar(otro));
    // 204 is a success status but brings no package, so it counts as a failed download and leaves
    // no file.
    EXPECT_EQ(velisto::prueba::mensajeDeFallo(otro), l10n::tr().noPudoDescargarPaquete(204));
    EXPECT_FALSE(QFile::exists(dir + "/p3.velisto"));

    // A hostile id: one encoded path segment, and a plain file name.
    EXPECT_EQ(resultado(p->descargar("../x y", dir)), dir + "/paquete.velisto");
    // The request went to the route "..%2Fx%20y.velisto", with the slash and the space encoded,
    // while the file got the fixed name "paquete" and so stayed inside the chosen folder.
    EXPECT_EQ(QFileInfo(dir + "/paquete.velisto").size(), 300000);
    // A dot segment cannot be sent as one (QUrl decodes "%2E"): refused.
    const auto antes = prog->peticiones().size();
    for (const char* id : {"..", ".", ""}) {
        QFuture<QString> f = p->descargar(id, dir);
        ASSERT_TRUE(velisto::prueba::terminar(f));
        EXPECT_THROW(f.waitForFinished(), ErrorTipoDatos) << id;
    }
    // The count has not moved, so the three ids were refused before any request was sent.
    EXPECT_EQ(prog->peticiones().size(), antes);
}

// A package download wrote whatever the service sent, with no total: a
// service streaming without end filled the disk before the import's caps
// applied. It stops at the cap (declared or arriving), the partial file goes,
// and nothing is deleted on the service; a package of exactly the cap passes.
TEST_F(Cliente, UnPaqueteSinFinOMayorQueElTopeNoQuedaEnDisco) {
    const QString dir = QString::fromStdString(velisto::prueba::carpetaTemporal("bajar_tope"));
    const QString tope = dir + "/tope.bin";
    QFile f(tope);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 1 << 20 is 1048576 bytes, exactly the cap set below. This one file serves as the package
    // that just fits and, with one extra byte, as the one that does not.
    f.write(QByteArray(1 << 20, 't'));
    f.close();
    OpcionesProcesador o = rapidas();
    o.maxPaquete = 1 << 20;
    auto p =
        servicio({{"/v1/paquetes/sinfin.velisto",
                   {{"cuerpo", ""}, {"extra", 1ll << 40}, {"sin_largo", true}, {"trozo", 65536}}},
                  {"/v1/paquetes/grande.velisto",
                   {{"archivo", tope.toStdString()}, {"extra", 1}, {"trozo", 65536}}},
                  {"/v1/paquetes/justo.velisto", {{"archivo", tope.toStdString()}}},
                  {"/v1/paquetes/justo", {{"cuerpo", ""}}}},
                 o);
    // "sinfin" declares no length, so only counting what arrives can stop it: 16 pieces of 65536
    // bytes reach the cap and the next one passes it. "grande" is a single byte over.
    for (const char* id : {"sinfin", "grande"}) {
        SCOPED_TRACE(id);
        QFuture<QString> b = p->descargar(id, dir);
        ASSERT_TRUE(velisto::prueba::terminar(b, 20000));
        EXPECT_EQ(velisto::prueba::mensajeDeFallo(b), l10n::tr().descargaLlegoIncompleta());
        EXPECT_FALSE(QFile::exists(dir + "/" + id + ".velisto"));
        // No DELETE was sent: the service keeps a package that did not arrive whole.
        EXPECT_TRUE(prog->peticiones(std::string("/v1/paquetes/") + id).empty());
    }
    EXPECT_EQ(resultado(p->descargar("justo", dir)), dir + "/justo.velisto");
    // A size equal to the cap is accepted; the limit is passed only beyond it.
    EXPECT_EQ(QFileInfo(dir + "/justo.velisto").size(), 1 << 20);
}

TEST_F(Cliente, UnServicioColgadoFallaTrasElLimiteYNadieSigueUnaRedireccion) {
    // A second server, whose only task is to show whether a request reaches it.
    ServidorFalso otro(Json{{"rutas", {{"/robo", {{"json", Json::object()}}}}}});
    ASSERT_TRUE(otro.enMarcha());
    auto p = servicio(
        {{"/v1/trabajos/t", {{"sin_respuesta", true}}},
         {"/v1/modelos",
          {{"estado", 302}, {"cabeceras", {{"Location", otro.url("/robo").toStdString()}}}}}});
    QFuture<Json> m = p->modelosEstado();
    ASSERT_TRUE(velisto::prueba::terminar(m));
    EXPECT_NE(velisto::prueba::mensajeDeFallo(m), "");
    // Requests carry the key in a header, so following the redirect would hand it to another
    // server. The 302 must end as a failure instead.
    EXPECT_TRUE(otro.peticiones().empty());

    OpcionesProcesador o = rapidas();
    // Short enough that the silent route fails by this limit well within the 10 s wait below.
    o.inactividad = 300ms;
    QFuture<EstadoTrabajo> t = servicio({}, o)->trabajo("t");
    ASSERT_TRUE(velisto::prueba::terminar(t, 10000));
    try {
        t.waitForFinished();
        ADD_FAILURE() << "no failure";
    } catch (const ErrorHttp& e) {
        // The error must say that it came from the time limit, which tells it apart from other
        // HTTP failures. An exception of another type is not caught here and fails the test.
        EXPECT_TRUE(e.plazo());
    }
}

}  // namespace
