// The environment in cloud mode: a new song goes through the cloud flow
// (`procesar`), lands in the library under the typed title with its cloud
// record, and the job leaves the list; the audio's length is the real core's.
#include <gtest/gtest.h>

#include <QFile>

#include "entorno.h"
#include "l10n/idioma.h"
#include "nube/info_nube.h"
#include "soporte/app_qt.h"
#include "soporte/direcciones_locales.h"
#include "soporte/fixtures.h"
#include "soporte/paquete_prueba.h"
#include "soporte/servidor_falso.h"

using namespace velisto::prueba;

// Two loopback servers share the work: `s` plays the service and `otro` the storage behind it. The
// test drives the job through `procesar` and then checks the list, the library and the recorded
// creation request in turn.
TEST(EntornoNube, UnaCancionNuevaPasaPorLaNube) {
    appQt();
    const QString base = QString::fromStdString(carpetaTemporal("entorno-nube"));
    // Set before the environment is built, so a data folder derived from them falls inside this
    // test's temporary folder.
    setenv("APPDATA", (base + "/roaming").toUtf8().constData(), 1);
    setenv("LOCALAPPDATA", (base + "/local").toUtf8().constData(), 1);
    DireccionesLocales direcciones;
    const std::string audio =
        fixture("nube/tono_3s.flac", "sox -R -n -r 44100 -c 1 -b 16 {} synth 3 sine 440 gain -12");
    ASSERT_FALSE(audio.empty());

    using Json = nlohmann::ordered_json;
    // Has to run first, because its address is written into the answers of `s` below.
    ServidorFalso otro(Json{
        {"rutas", {{"/subir", {{"estado", 201}}}, {"/p.velisto", {{"archivo", paqueteDemo()}}}}}});
    ASSERT_TRUE(otro.enMarcha());
    // The package answer names the song "../fuera", a path that climbs out of its folder; the run
    // must still end with exactly one song in the library.
    ServidorFalso s(Json{
        {"rutas",
         {{"/v1/trabajos",
           {{"json",
             {{"id", "N1"},
              {"estado", "esperando_subida"},
              {"subida", {{"url", otro.url("/subir").toStdString()}}}}}}},
          {"/v1/trabajos/N1/iniciar", {{"json", {{"id", "N1"}, {"estado", "en_cola"}}}}},
          {"/v1/trabajos/N1", {{"json", {{"id", "N1"}, {"estado", "listo"}, {"cancion", "demo"}}}}},
          {"/v1/trabajos/N1/paquete",
           {{"json",
             {{"cancion", "../fuera"}, {"url", otro.url("/p.velisto").toStdString()}}}}}}}});
    ASSERT_TRUE(s.enMarcha());
    setenv("VELISTO_USAR_NUBE", "1", 1);
    setenv("VELISTO_SERVIDOR", s.url().toUtf8().constData(), 1);
    {
        OpcionesEntorno o;
        o.audioNulo = true;
        o.nube.intervaloSeguir = std::chrono::milliseconds(5);
        Entorno e(o);
        {
            // Written once `carpetaDatos` is known and before `procesar`; the inner block closes
            // the file, so its bytes are on disk when the job starts.
            QFile f(e.carpetaDatos() + "/nube.json");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(R"({"token":"tk","usuario":2})");
        }
        e.procesar(QString::fromStdString(audio), "Mi canción", QString("Yo"), QString("es"));
        ASSERT_EQ(e.trabajos().size(), 1u);
        // Either outcome ends the wait: an empty list is success, while a failed job stays listed
        // with its error. The next assertion tells them apart, and its message indexes the list
        // only when a job is left.
        ASSERT_TRUE(esperar([&] { return e.trabajos().empty() || e.trabajos()[0]->error; }, 20000));
        ASSERT_TRUE(e.trabajos().empty()) << e.trabajos()[0]->error->toStdString();
        const auto canciones = e.canciones();
        ASSERT_EQ(canciones.size(), 1u);
        EXPECT_EQ(canciones[0].titulo(), "Mi canción");
        EXPECT_EQ(canciones[0].artista(), "Yo");
        ASSERT_TRUE(InfoNube::de(canciones[0]));
        EXPECT_EQ(InfoNube::de(canciones[0])->trabajo, "N1");
        const Json alta = Json::parse(s.peticiones("/v1/trabajos")[0]["cuerpo"].get<std::string>());
        // The typed title plays no part here: the fixture is 3 s of tone, and the tolerance of
        // 0.01 s leaves room for rounding in the measured length.
        EXPECT_NEAR(alta["duracion_s"].get<double>(), 3.0, 0.01);
        EXPECT_EQ(alta["idioma"], "es");
        e.cerrar();
    }
    // The variables belong to the whole process, so leaving them set would put later tests in
    // cloud mode too.
    unsetenv("VELISTO_USAR_NUBE");
    unsetenv("VELISTO_SERVIDOR");
}
