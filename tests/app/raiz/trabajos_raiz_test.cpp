// Processing jobs on the real library screen, from the root down, against the
// fake processing service: the job cards, a failed card closed, and the
// lyrics-language question over the library; pictures for people to look at.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "app_velisto.h"
#include "comun/navegador.h"
#include "entorno.h"
#include "inicio.h"
#include "l10n/idioma.h"
#include "pantallas/biblioteca/pregunta_idioma.h"
#include "pantallas/biblioteca/tarjeta_trabajo.h"
#include "soporte/app_qt.h"
#include "soporte/direcciones_locales.h"
#include "soporte/fixtures.h"
#include "soporte/puerto_servicio.h"
#include "soporte/servicio_falso.h"

using velisto::prueba::esperar;
using velisto::prueba::ProgramaFalso;
using Json = nlohmann::ordered_json;

namespace {

// Builds one scripted answer of the fake service, with a job's state as its JSON body. Step and
// package stay JSON null unless given: a queued job has neither, while estado("t1", "corriendo",
// 0.42, "separacion") has a step and no package.
Json estado(const std::string& id, const std::string& e, double progreso, Json paso = nullptr,
            Json paquete = nullptr) {
    return {{"json",
             {{"id", id},
              {"estado", e},
              {"progreso", progreso},
              {"paso", paso},
              {"paquete", paquete}}}};
}

// The cards on screen (a rebuild's old ones may wait for deletion).
std::vector<TarjetaTrabajo*> tarjetas(QWidget& raiz) {
    // Widgets released with deleteLater() remain children of the root until this event reaches
    // them. Without the flush, findChildren would also return cards that a rebuild has already
    // replaced, and the counts below would be wrong.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<TarjetaTrabajo*> r;
    for (TarjetaTrabajo* c : raiz.findChildren<TarjetaTrabajo*>())
        if (c->isVisible()) r.push_back(c);
    return r;
}

}  // namespace

// Three jobs are sent in turn: one that stays running, one refused with 422 and one that finishes
// with an unconfirmed language. Later steps use their positions in entorno.trabajos(), so the
// order of the calls to procesar matters.
TEST(TrabajosRaiz, TarjetasDeTrabajoYPreguntaDelIdiomaSobreLaBiblioteca) {
    velisto::prueba::appQt();
    l10n::ponerIdioma(QStringLiteral("es"));
    const QString base = QString::fromStdString(velisto::prueba::carpetaTemporal("trabajos_raiz"));
    // Both variables are set before Entorno is built, so the data folders it takes from them are
    // temporary.
    qputenv("APPDATA", (base + "/roaming").toUtf8());
    qputenv("LOCALAPPDATA", (base + "/local").toUtf8());
    velisto::prueba::DireccionesLocales direcciones;
    const std::string paquete = velisto::prueba::fixture(
        "raiz-trabajos.velisto",
        "python3 '" VELISTO_FUENTES "/scripts/hacer_paquete.py' --id p3 --titulo 'Luna' {}");
    ASSERT_FALSE(paquete.empty());
    // An array holds successive answers to the same path. The three uploads to /v1/trabajos
    // therefore get t1, the refusal and t3, and the first poll of t1 says queued, a later one
    // running at 0.42.
    ProgramaFalso prog(
        Json{{"rutas",
              {{"/v1/estado", {{"json", Json::object()}}},
               {"/v1/trabajos",
                Json::array({estado("t1", "en_cola", 0),
                             {{"estado", 422}, {"json", {{"detail", "Formato no admitido"}}}},
                             estado("t3", "en_cola", 0)})},
               {"/v1/trabajos/t1", Json::array({estado("t1", "en_cola", 0),
                                                estado("t1", "corriendo", 0.42, "separacion")})},
               {"/v1/trabajos/t3", estado("t3", "listo", 1, "empaquetar", "p3")},
               {"/v1/paquetes",
                {{"json", Json::array({{{"id", "p3"},
                                        {"idioma", {{"codigo", "en"}, {"confirmado", false}}}}})}}},
               {"/v1/paquetes/p3/letra", estado("l", "en_cola", 0)},
               {"/v1/trabajos/l", estado("l", "listo", 1, "letra", "p3")},
               {"/v1/paquetes/p3.velisto", {{"archivo", paquete}}},
               {"/v1/paquetes/p3", {{"cuerpo", ""}}}}}});
    // Must be set before Entorno is built below, so that the fake program is the one it finds.
    qputenv("VELISTO_PROCESADO", prog.carpeta().toUtf8());
    const QString audio = base + "/a.mp3";
    {
        // The block ends the life of the QFile, which closes it and writes its buffer out before
        // the first upload reads the path.
        QFile f(audio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("audio");
    }

    OpcionesEntorno o{.audioNulo = true};
    o.procesado.puerto = velisto::prueba::puertoServicioPrueba();
    o.procesado.pausa = std::chrono::milliseconds(50);
    Entorno entorno(o);
    entorno.ajustes().preparado = true;
    AppVelisto raiz(entorno, pantallaInicio);
    // Created before show(), so the first frame cannot be missed.
    QSignalSpy primer(&raiz, &AppVelisto::primerCuadro);
    raiz.resize(1280, 800);
    raiz.show();
    ASSERT_TRUE(primer.wait(5000));
    ASSERT_TRUE(entorno.preguntarIdioma) << "the library screen fills the question slot";

    const auto& t = l10n::tr();
    // A running job: its step and progress.
    entorno.procesar(audio, "Mi canción", std::nullopt, std::nullopt);
    // The card appears as soon as the job exists, before the running state is awaited below.
    ASSERT_TRUE(esperar([&] { return tarjetas(raiz).size() == 1; }));
    ASSERT_TRUE(esperar(
        [&] {
            // The expected line is built from the job's own text and progress, with no progress
            // until a first state has arrived. For 0.42 in the separation step it ends in "42 %".
            // The card count is tested first, so that the job at index 0 is read only once there
            // is one.
            return tarjetas(raiz).size() == 1 &&
                   TarjetaTrabajo::linea(
                       {"",
                        entorno.trabajos()[0]->texto(),
                        entorno.trabajos()[0]->estado
                            ? std::optional(entorno.trabajos()[0]->estado->progreso)
                            : std::nullopt,
                        {}}) == t.separandoVoz() + " · 42 %";
        },
        20000));
    // A job the service refuses: its text, a close button and no bar.
    entorno.procesar(audio, "Formato raro", std::nullopt, std::nullopt);
    // The size is tested before index 1 is read. The error arrives later than the job itself.
    ASSERT_TRUE(esperar(
        [&] { return entorno.trabajos().size() == 2 && entorno.trabajos()[1]->error; }, 20000));
    // The "detail" of the 422 answer must reach the user inside the translated error text.
    EXPECT_EQ(*entorno.trabajos()[1]->error, t.error_3(QStringLiteral("Formato no admitido")));
    ASSERT_TRUE(esperar([&] { return tarjetas(raiz).size() == 2; }));
    auto cards = tarjetas(raiz);
    // The order of the cards is not assumed: the one with a close button is the failed one, and
    // the running one has none.
    TarjetaTrabajo* fallida = cards[0]->botonCerrar() ? cards[0] : cards[1];
    ASSERT_NE(fallida->botonCerrar(), nullptr);
    EXPECT_TRUE(fallida->findChildren<QProgressBar*>().isEmpty());
    raiz.grab().save(velisto::prueba::carpetaArtefactos() + "/trabajos_tarjetas.png");

    // A job whose language is not sure: the question over the library.
    entorno.procesar(audio, "Luna", std::nullopt, std::nullopt);
    // The package list gives p3 the language "en" with "confirmado" false, which is what brings up
    // the question.
    ASSERT_TRUE(esperar([&] { return !raiz.findChildren<PreguntaIdioma*>().isEmpty(); }, 20000));
    EXPECT_EQ(entorno.trabajos()[2]->texto(), t.confirmaIdiomaLetra());
    // A short pause with the event loop running, so the dialog is drawn before the picture is
    // taken.
    QTest::qWait(50);
    raiz.grab().save(velisto::prueba::carpetaArtefactos() + "/trabajos_pregunta_idioma.png");
    PreguntaIdioma* pregunta = raiz.findChildren<PreguntaIdioma*>()[0];
    // The entry is found by its stored code and not by its label or position, so the interface
    // language and the list's order do not matter.
    pregunta->lista()->setCurrentIndex(pregunta->lista()->findData(QStringLiteral("es")));
    pregunta->botonConfirmar()->click();
    // The lyrics are redone in the chosen language; the song lands in the library.
    ASSERT_TRUE(esperar([&] { return entorno.trabajos().size() == 2; }, 20000));
    // at(0) throws if no request was made, so a skipped redo also fails here. The query must carry
    // the chosen "es", not the "en" the package came with.
    EXPECT_EQ(prog.peticiones("/v1/paquetes/p3/letra").at(0)["consulta"], "idioma=es");
    // The finished job has left the list, which went from three to two, and its package has become
    // the only song.
    EXPECT_EQ(entorno.canciones().size(), 1u);

    // Closing the failed card removes the job from the screen.
    ASSERT_TRUE(esperar([&] { return tarjetas(raiz).size() == 2; }));
    // Fetched again, because the cards collected earlier may have been deleted when the library
    // was redrawn.
    cards = tarjetas(raiz);
    fallida = cards[0]->botonCerrar() ? cards[0] : cards[1];
    fallida->botonCerrar()->click();
    EXPECT_TRUE(esperar([&] { return tarjetas(raiz).size() == 1; }));
    // The job left is the running one, t1.
    EXPECT_EQ(entorno.trabajos().size(), 1u);

    // Closing is not immediate: the wait ends once the environment reports itself closed and the
    // window is hidden as well. This has to happen while both objects still exist, before the end
    // of the test destroys them.
    raiz.close();
    EXPECT_TRUE(esperar([&] { return entorno.cerrado() && !raiz.isVisible(); }, 15000));
    qunsetenv("VELISTO_PROCESADO");
}
