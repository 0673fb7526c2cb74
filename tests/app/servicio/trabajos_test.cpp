// Processing jobs run by the environment against the fake service, started
// through the real code path, with real packages imported into the library.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "entorno.h"
#include "l10n/idioma.h"
#include "soporte/app_qt.h"
#include "soporte/direcciones_locales.h"
#include "soporte/fixtures.h"
#include "soporte/futuro_prueba.h"
#include "soporte/puerto_servicio.h"
#include "soporte/servicio_falso.h"

using namespace std::chrono_literals;
using velisto::prueba::ProgramaFalso;
using Json = nlohmann::ordered_json;

namespace {

// The id names both the fixture file and the package's own `--id`, so "p1" yields
// servicio/p1.velisto holding song p1. The tests use a different id apiece, which keeps one test's
// package from standing in for another's.
QString paquete(const std::string& id) {
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    const std::string cmd = "python3 '" + script + "' {} --id '" + id + "' --titulo 'Luna'";
    return QString::fromStdString(velisto::prueba::fixture("servicio/" + id + ".velisto", cmd));
}

// Wraps a job state in the "json" key that marks a route's canned answer, so the result goes
// straight into a route table or an array of answers. An omitted `paso` or `paquete` is sent as
// JSON null, not left out. In here the parameter `paquete` hides the function of that name.
Json estado(const std::string& id, const std::string& e, double progreso, Json paso = nullptr,
            Json paquete = nullptr, const std::string& mensaje = "") {
    return {{"json",
             {{"id", id},
              {"estado", e},
              {"progreso", progreso},
              {"paso", paso},
              {"paquete", paquete},
              {"mensaje", mensaje}}}};
}

class Trabajos : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        velisto::prueba::appQt();
        l10n::ponerIdioma(QStringLiteral("es"));
    }

    // The environment variables are set here because `programa()` builds the `Entorno` later,
    // inside the test body. Moving that construction earlier would let it see the machine's real
    // folders and settings.
    void SetUp() override {
        base = QString::fromStdString(velisto::prueba::carpetaTemporal("trabajos"));
        qputenv("APPDATA", (base + "/roaming").toUtf8());
        qputenv("LOCALAPPDATA", (base + "/local").toUtf8());
        qunsetenv("VELISTO_USAR_NUBE");
        qunsetenv("VELISTO_DOCKER");
        // The jobs' temporary folders, where this test can count them.
        QDir().mkpath(base + "/tmp");
        qputenv("TMPDIR", (base + "/tmp").toUtf8());
        audio = base + "/cancion.mp3";
        QFile f(audio);
        f.open(QIODevice::WriteOnly);
        // Filler bytes are enough, since the fake service answers from its routes whatever is
        // uploaded. The file is flushed and closed when `f` goes out of scope, before a test can
        // read it.
        f.write(QByteArray(5000, 'm'));
    }
    // `entorno` is null if a test never called `programa()`. Otherwise closing is awaited while
    // the fake program still exists, and the variables are removed only afterwards.
    void TearDown() override {
        if (entorno) {
            QFuture<void> f = entorno->cerrar();
            velisto::prueba::terminar(f);
        }
        qunsetenv("VELISTO_PROCESADO");
        qunsetenv("TMPDIR");
    }

    // The fake program with the routes of a job "t" that ends with package
    // `id` in language `idioma`.
    void programa(const std::string& id, bool confirmado, Json extra = Json::object()) {
        // A job's path through these routes: the upload returns "t", which is polled until "listo"
        // names package `id`. The package list then gives the language, and with `confirmado`
        // false a language question may start lyrics job "l". The .velisto file is downloaded
        // last.
        Json rutas = {
            {"/v1/estado", {{"json", Json::object()}}},
            {"/v1/trabajos", estado("t", "en_cola", 0)},
            {"/v1/trabajos/t",
             Json::array({estado("t", "en_cola", 0), estado("t", "corriendo", 0.5, "separacion"),
                          estado("t", "listo", 1, "empaquetar", id)})},
            {"/v1/paquetes",
             {{"json",
               Json::array(
                   {{{"id", id}, {"idioma", {{"codigo", "en"}, {"confirmado", confirmado}}}}})}}},
            {"/v1/paquetes/" + id + ".velisto", {{"archivo", paquete(id).toStdString()}}},
            {"/v1/paquetes/" + id, {{"cuerpo", ""}}},
            {"/v1/paquetes/" + id + "/letra", estado("l", "en_cola", 0)},
            {"/v1/trabajos/l", estado("l", "listo", 1, "letra", id)},
        };
        // An extra route replaces the default with the same key as a whole, with no merging:
        // passing "/v1/trabajos/l" swaps the finished lyrics job for another outcome.
        for (auto& [k, v] : extra.items()) rutas[k] = v;
        // On a second call in one test this destroys the previous fake program while the previous
        // `Entorno` still exists, so the caller must have stopped processing and awaited it first.
        prog = std::make_unique<ProgramaFalso>(Json{{"rutas", rutas}});
        qputenv("VELISTO_PROCESADO", prog->carpeta().toUtf8());
        OpcionesEntorno o{true};
        o.procesado.puerto = velisto::prueba::puertoServicioPrueba();
        o.procesado.pausa = 50ms;
        o.procesado.intervaloSeguir = 20ms;
        // Shorter than the 30 s the tests wait for jobs, so a start that times out shows as a
        // failed job before the wait itself gives up.
        o.procesado.plazoArranque = 20s;
        entorno = std::make_unique<Entorno>(o);
    }

    // For tests that expect a failure: a failed job stays in the list, so waiting for an empty
    // list would never end. An empty list also counts as done, which is sound because `procesar()`
    // lists its job before returning.
    bool sinTrabajosEnMarcha() {
        return velisto::prueba::esperar(
            [&] {
                for (const auto& t : entorno->trabajos())
                    if (t->enMarcha()) return false;
                return true;
            },
            30000);
    }

    QString base, audio;
    velisto::prueba::DireccionesLocales direcciones;
    std::unique_ptr<ProgramaFalso> prog;
    // Declared after `prog` so that it is destroyed first; members go in reverse order.
    std::unique_ptr<Entorno> entorno;
};

TEST_F(Trabajos, DosTrabajosCompartenUnArranqueYAcabanEnLaBiblioteca) {
    programa("p1", true);
    int preguntas = 0, avisos = 0;
    entorno->preguntarIdioma = [&](const QString&, const QString&, RespuestaIdioma r) {
        ++preguntas;
        r(std::nullopt);
    };
    std::vector<QString> encolados;
    entorno->encolarSubida = [&](const Cancion& c) {
        encolados.push_back(c.id());
        // Queueing fails: the song is in the library all the same.
        throw std::runtime_error("cola rota");
    };
    std::vector<QString> textos;
    QObject::connect(entorno.get(), &Entorno::cambiado, [&] {
        ++avisos;
        // The last change can arrive with the list already empty, hence the check before taking
        // element 0.
        if (!entorno->trabajos().empty()) textos.push_back(entorno->trabajos()[0]->texto());
    });
    entorno->procesar(audio, "Luna", QString("Ana"), std::nullopt);
    entorno->procesar(audio, "Luna", std::nullopt, QString("es"));
    ASSERT_EQ(entorno->trabajos().size(), 2u);
    // No event has been processed since `procesar()`, so the first job must still show the
    // starting text.
    EXPECT_EQ(entorno->trabajos()[0]->texto(), l10n::tr().arrancandoProcesado());
    // Successful jobs leave the list, so empty means both succeeded. On a timeout the message
    // shows the text of the job left in front.
    ASSERT_TRUE(velisto::prueba::esperar([&] { return entorno->trabajos().empty(); }, 30000))
        << (entorno->trabajos().empty() ? QString() : entorno->trabajos()[0]->texto())
               .toStdString();

    EXPECT_EQ(prog->arranques().size(), 1u);  // one child for both
    EXPECT_EQ(preguntas, 0);                  // a confirmed language asks nothing
    EXPECT_TRUE(prog->peticiones("/v1/paquetes/p1/letra").empty());
    EXPECT_EQ(prog->formularios().size(), 2u);
    // Both jobs deliver package p1, so the second import must not add a second song, though
    // queueing is attempted twice.
    ASSERT_EQ(entorno->canciones().size(), 1u);
    EXPECT_EQ(entorno->canciones()[0].id(), "p1");
    EXPECT_EQ(encolados, std::vector<QString>({"p1", "p1"}));
    // This text comes from the middle polled state, "corriendo" at 0.5 with step "separacion".
    EXPECT_NE(std::find(textos.begin(), textos.end(), l10n::tr().separandoVoz()), textos.end());
    // The temporary folders are gone.
    EXPECT_TRUE(QDir(base + "/tmp").entryList({"velisto-*"}, QDir::Dirs).isEmpty());
}

TEST_F(Trabajos, UnaPreguntaSinRespuestaRehaceLaLetraConElIdiomaDetectado) {
    programa("p2", false);
    std::vector<std::pair<QString, QString>> preguntas;
    bool esperaba = false;
    entorno->preguntarIdioma = [&](const QString& titulo, const QString& codigo,
                                   RespuestaIdioma r) {
        preguntas.push_back({titulo, codigo});
        // Read inside the callback because the job waits for the language only until `r` is
        // called.
        esperaba = entorno->trabajos().at(0)->esperaIdioma;
        EXPECT_EQ(entorno->trabajos().at(0)->texto(), l10n::tr().confirmaIdiomaLetra());
        r(std::nullopt);
    };
    entorno->procesar(audio, "Luna", std::nullopt, std::nullopt);
    ASSERT_TRUE(velisto::prueba::esperar([&] { return entorno->trabajos().empty(); }, 30000));
    ASSERT_EQ(preguntas.size(), 1u);
    EXPECT_EQ(preguntas[0], std::make_pair(QString("Luna"), QString("en")));
    EXPECT_TRUE(esperaba);
    const auto letra = prog->peticiones("/v1/paquetes/p2/letra");
    ASSERT_EQ(letra.size(), 1u);
    // No answer falls back on the detected code: the package list says "en", so the lyrics are
    // requested with idioma=en.
    EXPECT_EQ(letra[0]["consulta"], "idioma=en");
    EXPECT_EQ(entorno->canciones().size(), 1u);
}

// With no `preguntarIdioma` handler set, the unconfirmed language is accepted as it is. This
// differs from a handler that answers `nullopt`, which does redo the lyrics.
TEST_F(Trabajos, SinPreguntaNoSeRehaceLaLetra) {
    programa("p3", false);
    entorno->procesar(audio, "Luna", std::nullopt, std::nullopt);
    ASSERT_TRUE(velisto::prueba::esperar([&] { return entorno->trabajos().empty(); }, 30000));
    EXPECT_TRUE(prog->peticiones("/v1/paquetes/p3/letra").empty());
    EXPECT_EQ(entorno->canciones().size(), 1u);
}

TEST_F(Trabajos, UnaLetraFallidaFallaElTrabajoSinDescargarNada) {
    programa("p4", false,
             {{"/v1/trabajos/l", estado("l", "error", 0.2, "letra", nullptr, "Sin voz")}});
    entorno->preguntarIdioma = [&](const QString&, const QString&, RespuestaIdioma r) {
        // Differs from the detected "en", so idioma=es in the request below proves that the answer
        // was used.
        r(QString("es"));
    };
    entorno->procesar(audio, "Luna", std::nullopt, std::nullopt);
    ASSERT_TRUE(sinTrabajosEnMarcha());
    ASSERT_EQ(entorno->trabajos().size(), 1u);
    EXPECT_EQ(entorno->trabajos()[0]->texto(), l10n::tr().error_3(QStringLiteral("Sin voz")));
    EXPECT_EQ(prog->peticiones("/v1/paquetes/p4/letra").at(0)["consulta"], "idioma=es");
    EXPECT_TRUE(prog->peticiones("/v1/paquetes/p4.velisto").empty());
    EXPECT_TRUE(entorno->canciones().empty());
    EXPECT_TRUE(entorno->serviciosPreparar().conServicio());
    // The failed job is still listed, yet must not count as running.
    EXPECT_FALSE(entorno->serviciosPreparar().hayTrabajoEnMarcha());
}

TEST_F(Trabajos, UnArranqueFallidoQuedaEnSuTarjetaHastaCerrarlaYElSiguienteReintenta) {
    programa("p5", true);
    prog->fijarEscenario({{"arranque", {{"error", "sin torch"}, {"salir", 1}}}});
    entorno->procesar(audio, "Luna", std::nullopt, std::nullopt);
    ASSERT_TRUE(sinTrabajosEnMarcha());
    ASSERT_EQ(entorno->trabajos().size(), 1u);
    const auto& t = entorno->trabajos()[0];
    // The start failed before the service could accept the job, so there is no job state, just the
    // error text.
    EXPECT_FALSE(t->estado.has_value());
    EXPECT_EQ(t->texto(), l10n::tr().error_3(l10n::tr().procesadoCerroArrancarSalida("sin torch")));
    EXPECT_FALSE(entorno->arranque().has_value());
    // A failed start clears `arranque()` but keeps the supervisor; `pararProcesado()` is what
    // drops it.
    ASSERT_TRUE(entorno->procesador());
    entorno->quitarTrabajo(t);
    EXPECT_TRUE(entorno->trabajos().empty());

    // Stopping forgets the supervisor: a new key, the folder looked up again.
    const auto viejo = entorno->procesador();
    QFuture<void> parada = entorno->pararProcesado();
    ASSERT_TRUE(velisto::prueba::terminar(parada));
    EXPECT_FALSE(entorno->procesador());
    programa("p5", true);  // a fresh environment on a working program
    QFuture<std::shared_ptr<Procesador>> p = entorno->procesado();
    ASSERT_TRUE(velisto::prueba::terminar(p));
    // `viejo` still owns the old supervisor, so its address cannot be reused and the inequality
    // really means a new object.
    EXPECT_NE(p.result(), viejo);
}

}  // namespace

namespace {

TEST_F(Trabajos, UnArranqueEnEsperaAcabaAlPararYNoTocaAlSiguiente) {
    programa("p6", true);
    prog->fijarEscenario({{"arranque", {{"mudo", true}}}});
    QFuture<std::shared_ptr<Procesador>> primero = entorno->procesado();
    QFuture<std::shared_ptr<Procesador>> mismo = entorno->procesado();
    // Waits for the child to be launched, so that the stop interrupts a start in progress. The
    // count of 1 also shows that both calls share it.
    ASSERT_TRUE(velisto::prueba::esperar([&] { return prog->arranques().size() == 1; }, 20000));
    QFuture<void> parada = entorno->pararProcesado();
    ASSERT_TRUE(velisto::prueba::terminar(parada));
    ASSERT_TRUE(velisto::prueba::terminar(primero));
    EXPECT_NE(velisto::prueba::mensajeDeFallo(primero), "");
    // Checked without waiting: the second caller's future must end together with the first.
    EXPECT_TRUE(mismo.isFinished());

    // A new start right away: the old start's late failure must not clear it.
    prog->fijarEscenario({{"rutas", {{"/v1/estado", {{"json", Json::object()}}}}}});
    QFuture<std::shared_ptr<Procesador>> segundo = entorno->procesado();
    ASSERT_TRUE(velisto::prueba::terminar(segundo));
    EXPECT_EQ(velisto::prueba::mensajeDeFallo(segundo), "");
    EXPECT_TRUE(entorno->arranque().has_value());
    // The same fake program serves both starts, so its record holds the silent one at index 0 and
    // the working one at index 1, whose keys must differ.
    EXPECT_EQ(prog->arranques().size(), 2u);
    EXPECT_NE(prog->arranques()[1]["env"]["CLAVE_SERVICIO"],
              prog->arranques()[0]["env"]["CLAVE_SERVICIO"]);
}

}  // namespace
