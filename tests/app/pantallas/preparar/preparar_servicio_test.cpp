// The set-up screen's second step against the fake processing service,
// reached through the environment's own services (no script in between).
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "comun/aviso.h"
#include "comun/boton_escena.h"
#include "pantallas/preparar/pantalla_preparar.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/archivos_qt.h"
#include "soporte/servicio_falso.h"

using velisto::prueba::esperarHasta;
using velisto::prueba::ProgramaFalso;
using velisto::prueba::VentanaPrueba;
using Json = nlohmann::ordered_json;

namespace {

// Both members stay null until a test calls abrir, which must therefore come before empujar or any
// use of prog and v.
struct PrepararServicio : ::testing::Test {
    void abrir(const char* nombre, const Json& rutas) {
        prog = std::make_unique<ProgramaFalso>(Json{{"rutas", rutas}});
        // The variable is set before the window is made, so an environment built along with the
        // window already finds the fake program's folder.
        qputenv("VELISTO_PROCESADO", prog->carpeta().toUtf8());
        v = std::make_unique<VentanaPrueba>(nombre);
        // What the first step checks: a program in the local folder.
        const QString c = v->entorno->componentes().carpeta() + "/procesado/";
        velisto::prueba::escribirBytes(c + Componentes::kPython);
        velisto::prueba::escribirBytes(c + "version.txt", "1.0");
    }
    void TearDown() override {
        if (v) {
            // Closing is asynchronous: the future is awaited for up to 15 seconds while the window
            // and its environment still exist, and only then is the window destroyed.
            QFuture<void> f = v->entorno->cerrar();
            esperarHasta([&] { return f.isFinished(); }, 15000);
        }
        v.reset();
        qunsetenv("VELISTO_PROCESADO");
    }
    PantallaPreparar* empujar() {
        auto* p = v->empujar(new PantallaPreparar(false));
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(esperarHasta([&] { return p->fasePrograma() != Fase::comprobando; }));
        return p;
    }

    std::unique_ptr<ProgramaFalso> prog;
    std::unique_ptr<VentanaPrueba> v;
};

TEST_F(PrepararServicio, LosModelosSeDescarganYSinTarjetaGraficaAvisa) {
    // The array under /v1/modelos is a sequence of answers: not ready, downloading with 0 bytes,
    // 536870912 of 1073741824 bytes (half), then ready. The null gpu is what brings up the
    // graphics card notice.
    abrir(
        "preparar_servicio_modelos",
        {{"/v1/estado", {{"json", {{"gpu", nullptr}}}}},
         {"/v1/modelos",
          Json::array(
              {{{"json",
                 {{"listo", false}, {"descargando", false}, {"bytes", 0}, {"total", 1073741824}}}},
               {{"json", {{"descargando", true}, {"bytes", 0}, {"total", 1073741824}}}},
               {{"json", {{"descargando", true}, {"bytes", 536870912}, {"total", 1073741824}}}},
               {{"json", {{"listo", true}}}}})}});
    auto* p = empujar();
    ASSERT_EQ(p->fasePrograma(), Fase::listo);
    ASSERT_TRUE(esperarHasta([&] { return p->faseModelos() == Fase::falta; }, 20000))
        << p->textoModelos().toStdString();
    EXPECT_TRUE(p->avisoGpu()->isVisible());
    p->tarjetaModelos()->boton()->click();
    ASSERT_TRUE(esperarHasta([&] { return p->faseModelos() == Fase::listo; }, 20000))
        << p->textoModelos().toStdString();
    const auto modelos = prog->peticiones("/v1/modelos");
    // The size is asserted first because the next two lines index into the list: the status query
    // comes before the POST sent by the click.
    ASSERT_GE(modelos.size(), 3u);
    EXPECT_EQ(modelos[0]["metodo"], "GET");
    EXPECT_EQ(modelos[1]["metodo"], "POST");
    // The key reaches the service through its start-up environment, and each recorded request must
    // carry that same key in its header.
    for (const Json& r : prog->peticiones())
        EXPECT_EQ(r["cabeceras"]["x-clave"], prog->arranques().at(0)["env"]["CLAVE_SERVICIO"]);
    EXPECT_EQ(prog->arranques().size(), 1u);
    v->foto("preparar_servicio_sin_gpu.png");
}

TEST_F(PrepararServicio, UnaActualizacionConUnaCancionProcesandoseSoloAvisa) {
    // The job hangs in its first step: it counts as running.
    abrir("preparar_servicio_trabajo",
          {{"/v1/estado", {{"json", {{"gpu", "RTX 4070"}}}}},
           {"/v1/modelos", {{"json", {{"listo", true}}}}},
           {"/v1/trabajos", {{"json", {{"id", "t"}, {"estado", "en_cola"}, {"progreso", 0}}}}},
           {"/v1/trabajos/t", {{"sin_respuesta", true}}}});
    const QString audio = v->base + "/a.mp3";
    velisto::prueba::escribirBytes(audio, "audio");
    v->entorno->procesar(audio, "Luna", std::nullopt, std::nullopt);
    Manifiesto m;
    m.version = "2.0";
    // This size is above 2147483647, so it does not fit in a signed 32-bit integer.
    m.partes.push_back({"a", QUrl("http://127.0.0.1/a"), "0", 2899102924LL});
    v->entorno->ponerNovedades(Novedades{std::nullopt, m});
    // A status request for job "t" proves that the job was created and its id received. That
    // request gets no answer, so the job still counts as running when the button is clicked.
    ASSERT_TRUE(esperarHasta([&] { return !prog->peticiones("/v1/trabajos/t").empty(); }, 20000));
    EXPECT_TRUE(v->entorno->serviciosPreparar().hayTrabajoEnMarcha());

    auto* p = empujar();
    // version.txt says 1.0 and the announced manifest 2.0, so the program card offers an update.
    ASSERT_TRUE(p->actualizar());
    p->tarjetaPrograma()->boton()->click();
    // Fatal on null, since the next line dereferences the notice.
    ASSERT_NE(Aviso::actual(p), nullptr);
    EXPECT_EQ(Aviso::actual(p)->texto(), l10n::tr().hayCancionesProcesandoseActualizaProcesado());
    EXPECT_FALSE(v->entorno->componentes().instalando());
    EXPECT_EQ(prog->arranques().size(), 1u) << "the job's service is shared, not restarted";
}

}  // namespace
