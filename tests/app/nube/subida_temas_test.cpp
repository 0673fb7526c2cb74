// The background song upload against a fake collection service on
// loopback: the pass, the retries and their counts, the permission, the
// digests as the service recomputes them, and closing during a PUT.
#include "nube/subida_temas.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>

#include "comun/archivo_json.h"
#include "comun/edicion.h"
#include "paquete/biblioteca.h"
#include "soporte/app_qt.h"
#include "soporte/archivos_qt.h"
#include "soporte/futuro_prueba.h"
#include "soporte/paquete_prueba.h"
#include "soporte/servidor_falso.h"

using velisto::prueba::appQt;
using velisto::prueba::carpetaTemporalQt;
using velisto::prueba::escribirBytes;
using velisto::prueba::esperar;
using velisto::prueba::leerBytes;
using velisto::prueba::ServidorFalso;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Common ground for the cases: a real library holding one imported song, a scripted service and
// the uploader under test. The usual order is `servir`, `crear`, then `ponerCola`, because the
// uploader takes its address from the running server when it is built.
struct Subida : ::testing::Test {
    void SetUp() override {
        appQt();
        datos = carpetaTemporalQt("subidas");
        biblioteca = std::make_unique<Biblioteca>(datos);
        id = biblioteca->importar(QString::fromStdString(velisto::prueba::paqueteDemo(true))).id();
    }
    // The service: the announcement, the PUT and the confirmation answers.
    void servir(Json subir, Json put = {{"estado", 200}},
                Json confirmar = {{"json", {{"pendientes", Json::array()}}}}) {
        // Replaces any earlier server and with it the address, so a case that calls this twice
        // must call `crear` again.
        servidor = std::make_unique<ServidorFalso>(Json{{"rutas",
                                                         {{"/v1/temas/subir", subir},
                                                          {"/put/letra", put},
                                                          {"/v1/temas/confirmar", confirmar}}}});
        ASSERT_TRUE(servidor->enMarcha());
    }
    // The PUT goes to the same server (its address is known once it runs:
    // the answer names the path; `crear` gives the base).
    Json pideLetra() const {
        // The announced Content-Length of "1" is wrong on purpose: the upload has to send the real
        // size instead, while X-Firma must pass through unchanged.
        return {
            {"json",
             {{"subir",
               Json::array({{{"nombre", "letra.json"},
                             {"url", "http://127.0.0.1:{puerto}/put/letra"},
                             {"cabeceras", {{"X-Firma", "abc"}, {"Content-Length", "1"}}}}})}}}};
    }
    // A null base means the running server's address. An empty but not null string is passed on as
    // it is, which is how a case asks for an uploader without an address.
    void crear(QString base = {}) {
        // No case waits out the request limits, which a busy machine must
        // not reach either; the retry comes late enough that a pass's end is
        // checked before it (300 ms could pass between the two there).
        PlazosSubida plazos;
        plazos.reintento = 2s;
        plazos.post = 20s;
        plazos.put = 20s;
        // Permission is handed over as a function that reads `permiso` at the moment of asking, so
        // a case can switch it off in the middle of a pass.
        s = std::make_unique<SubidaTemas>(
            *biblioteca, base.isNull() ? servidor->url() : base, [this] { return permiso; },
            plazos);
    }
    Json cola() { return Json::parse(leerBytes(s->rutaCola()).toStdString()); }
    // Writes the queue file directly, without `encolar`, so that a case can pick the starting
    // count or plant broken content. The format is an object from song id to failed tries.
    void ponerCola(const QByteArray& contenido) {
        escribirBytes(QDir(datos).filePath("subidas.json"), contenido);
    }
    // Runs one pass and waits for its end; the result says whether it finished, not whether the
    // songs were sent.
    bool pasar() {
        auto f = s->vaciar();
        return velisto::prueba::terminar(f);
    }

    // Members are destroyed in reverse order, so the uploader goes before the server it talks to
    // and the library it refers to. Keep `s` below both.
    QString datos, id;
    std::unique_ptr<Biblioteca> biblioteca;
    std::unique_ptr<ServidorFalso> servidor;
    std::unique_ptr<SubidaTemas> s;
    bool permiso = true;
};

}  // namespace

TEST_F(Subida, UnaPasadaCompletaConSusDigestos) {
    servir(pideLetra());
    crear();
    // Queueing with permission starts the pass by itself; no explicit `vaciar` is needed here.
    s->encolar(id);
    // Both conditions are needed: an empty queue alone could be seen while the confirmation is
    // still on its way.
    ASSERT_TRUE(esperar([&] { return !s->ocupado() && s->pendientes().isEmpty(); }));
    EXPECT_EQ(leerBytes(s->rutaCola()), "{}") << "compact";

    const auto anuncios = servidor->peticiones("/v1/temas/subir");
    ASSERT_EQ(anuncios.size(), 1u);
    const Json cuerpo = Json::parse(anuncios[0]["cuerpo"].get<std::string>());
    EXPECT_EQ(cuerpo["equipo"].get<std::string>().size(), 64u);
    EXPECT_EQ(cuerpo["equipo"], SubidaTemas::equipo().toStdString());
    EXPECT_NE(cuerpo["equipo"], QSysInfo::machineUniqueId().toStdString()) << "never the raw id";
    EXPECT_EQ(cuerpo["version"], "1.0.2");
    EXPECT_EQ(cuerpo["edicion"], edicionCompilada().toStdString());
    EXPECT_EQ(cuerpo["id"], id.toStdString());
    std::vector<std::string> nombres;
    for (const auto& a : cuerpo["archivos"]) nombres.push_back(a["nombre"]);
    // Never the separated voice nor the backing vocals; manifest first.
    EXPECT_EQ(nombres.front(), "manifest.json");
    for (const char* nunca : {"voz.opus", "coros.opus"})
        EXPECT_EQ(std::count(nombres.begin(), nombres.end(), nunca), 0) << nunca;
    EXPECT_EQ(std::count(nombres.begin(), nombres.end(), "letra.json"), 1);

    const auto puts = servidor->peticiones("/put/letra");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0]["metodo"], "PUT");
    EXPECT_EQ(puts[0]["cabeceras"].value("x-firma", ""), "abc");
    // Read from the library's own copy of the song, so the expected size is that of the file on
    // disk and not a figure from the request.
    const QByteArray letra =
        leerBytes(QDir(biblioteca->carpetaCanciones()).filePath(id + "/letra.json"));
    EXPECT_EQ(puts[0]["cabeceras"].value("content-length", ""), std::to_string(letra.size()))
        << "ours wins";
    // Compares what was announced with what the server computed from the bytes that arrived in the
    // PUT. A file changed between hashing and sending would show up here.
    for (const auto& a : cuerpo["archivos"]) {
        if (a["nombre"] != "letra.json") continue;
        EXPECT_EQ(a["sha256"], puts[0]["sha256"]) << "as the service recomputes it";
        EXPECT_EQ(a["md5"], puts[0]["md5"]);
        EXPECT_EQ(a["bytes"], letra.size());
    }
    EXPECT_EQ(servidor->peticiones("/v1/temas/confirmar").size(), 1u);
}

TEST_F(Subida, CarpetaBorradaSaleSinPeticiones) {
    servir(pideLetra());
    crear();
    ponerCola(QByteArray("{\"") + id.toUtf8() + "\":0}");
    // The folder goes after the import and after queueing, so the pass meets an id whose files no
    // longer exist. It must drop the entry without announcing anything.
    std::filesystem::remove_all(QDir(biblioteca->carpetaCanciones()).filePath(id).toStdString());
    ASSERT_TRUE(pasar());
    EXPECT_TRUE(s->pendientes().isEmpty());
    EXPECT_TRUE(servidor->peticiones().empty());
}

TEST_F(Subida, EstadosDelAnuncio) {
    // 404 drops the song; 503 counts a try and retries after the delay.
    servir({{"estado", 404}});
    crear();
    ponerCola(QByteArray("{\"") + id.toUtf8() + "\":0}");
    ASSERT_TRUE(pasar());
    EXPECT_TRUE(s->pendientes().isEmpty());
    EXPECT_FALSE(s->reintentoProgramado());

    // The second half needs its own server and uploader, since the first pair answers 404. The
    // queue is written again because the 404 emptied it.
    servir({{"estado", 503}});
    crear();
    ponerCola(QByteArray("{\"") + id.toUtf8() + "\":0}");
    ASSERT_TRUE(pasar());
    // The count goes from 0 to 1 and is already on disk when the pass ends, so a restart would not
    // forget the try.
    EXPECT_EQ(cola()[id.toStdString()], 1);
    EXPECT_TRUE(s->reintentoProgramado());
    // Nobody asks for this second request; it comes from the retry timer, set to 2 s in `crear`.
    ASSERT_TRUE(esperar([&] { return servidor->peticiones("/v1/temas/subir").size() == 2; }));
    // Lets the retried pass finish before the fixture is torn down.
    ASSERT_TRUE(esperar([&] { return !s->ocupado(); }));
}

TEST_F(Subida, LaSextaFallaLoQuita) {
    servir({{"estado", 500}});
    crear();
    // Starting at four tries saves four passes: this one fails and stores 5, and the next one is
    // the sixth, which removes the song.
    ponerCola(QByteArray("{\"") + id.toUtf8() + "\":4}");
    ASSERT_TRUE(pasar());
    EXPECT_EQ(cola()[id.toStdString()], 5);
    s->cerrar();  // no timer-driven pass in between
    // A new uploader on the same folder carries on from the stored 5, so the limit holds across
    // restarts.
    crear();
    ASSERT_TRUE(pasar());
    EXPECT_TRUE(s->pendientes().isEmpty()) << "tried six times";
    EXPECT_FALSE(s->reintentoProgramado());
}

TEST_F(Subida, ColaConUnTextoSeLeeVaciaYEncolarLaReemplaza) {
    servir({{"estado", 404}});
    crear();
    // One count that is text and not a number invalidates the whole queue, which then reads as
    // empty.
    ponerCola("{\"otra\":\"3\"}");
    EXPECT_TRUE(s->pendientes().isEmpty());
    permiso = false;  // write only, no pass
    s->encolar(id);
    EXPECT_TRUE(s->pendientes().isEmpty()) << "nothing without permission";
    permiso = true;
    s->cerrar();
    crear(QString(""));  // no address: queues, sends nothing
    // Put back so that `encolar` meets the broken file again. It must write a fresh queue with
    // just the new song at 0, and "otra" must be gone.
    ponerCola("{\"otra\":\"3\"}");
    s->encolar(id);
    EXPECT_EQ(leerBytes(s->rutaCola()), QByteArray("{\"") + id.toUtf8() + "\":0}");
    // Without an address the pass ends at once and the song stays queued for a later run.
    ASSERT_TRUE(pasar());
    EXPECT_EQ(s->pendientes(), QStringList{id});
    EXPECT_TRUE(servidor->peticiones().empty());
}

TEST_F(Subida, ApagarDuranteLaPasadaTerminaLaCancionYPara) {
    // The half-second delay holds the announcement open long enough to switch permission off while
    // it is in flight. The empty `subir` list means that no file has to be sent.
    servir({{"json", {{"subir", Json::array()}}}, {"retraso", 0.5}});
    crear();
    ponerCola(QByteArray("{\"") + id.toUtf8() + "\":0,\"otra\":0}");
    auto f = s->vaciar();
    // Once the request has arrived the pass is surely inside the first song, so the change below
    // falls between the two songs and not before the first.
    ASSERT_TRUE(esperar([&] { return servidor->peticiones("/v1/temas/subir").size() == 1; }));
    permiso = false;
    ASSERT_TRUE(velisto::prueba::terminar(f));
    // "otra" was never announced: permission is checked again before each song, not just at the
    // start of the pass.
    EXPECT_EQ(s->pendientes(), QStringList{"otra"}) << "the current song finished";
    EXPECT_FALSE(s->reintentoProgramado());
    EXPECT_EQ(servidor->peticiones("/v1/temas/subir").size(), 1u);
}

TEST_F(Subida, CerrarDuranteUnPutNoCuestaUnIntento) {
    // The PUT gets no answer, so without `cerrar` the pass would sit there until its 20 s limit.
    servir(pideLetra(), {{"sin_respuesta", true}});
    crear();
    ponerCola(QByteArray("{\"") + id.toUtf8() + "\":2}");
    auto f = s->vaciar();
    ASSERT_TRUE(esperar([&] { return servidor->peticiones("/put/letra").size() == 1; }));
    s->cerrar();
    ASSERT_TRUE(velisto::prueba::terminar(f));
    // Gives late events a chance to touch the queue file, so that a count raised after closing
    // would be noticed.
    QTest::qWait(20);
    // Still 2: an interruption by closing is not the song's failure and must not bring it nearer
    // to removal.
    EXPECT_EQ(cola()[id.toStdString()], 2);
    EXPECT_FALSE(s->reintentoProgramado());
}

TEST_F(Subida, DireccionesYCabecerasMalformadas) {
    // Three requests that must be refused: an address that is not http, a header name with a
    // space, and a header value with a line break that would smuggle in a second header.
    for (const Json& pedido :
         {Json{{"nombre", "letra.json"}, {"url", "file:///tmp/x"}, {"cabeceras", Json::object()}},
          Json{{"nombre", "letra.json"},
               {"url", "http://127.0.0.1:9/x"},
               {"cabeceras", {{"Mala Cabecera", "v"}}}},
          Json{{"nombre", "letra.json"},
               {"url", "http://127.0.0.1:9/x"},
               {"cabeceras", {{"X", "a\r\nB: c"}}}}}) {
        SCOPED_TRACE(pedido.dump());
        servir({{"json", {{"subir", Json::array({pedido})}}}});
        crear();
        ponerCola(QByteArray("{\"") + id.toUtf8() + "\":0}");
        ASSERT_TRUE(pasar());
        EXPECT_TRUE(servidor->peticiones("/v1/temas/confirmar").empty()) << "nothing is sent";
        // Whether a try was counted is left open; the song just has to remain in the queue.
        EXPECT_TRUE(s->pendientes().contains(id)) << "the pass ended; the queue keeps its state";
        // Stops a pending retry before the next round replaces the server and the uploader.
        s->cerrar();
    }
}
