// Cloud processing jobs end to end against the scripted loopback server, with
// the real library and the demo package.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "l10n/idioma.h"
#include "nube/info_nube.h"
#include "nube/nube.h"
#include "nube/proceso_nube.h"
#include "nucleo/nucleo.h"
#include "paquete/biblioteca.h"
#include "soporte/fixtures.h"
#include "soporte/futuro_prueba.h"
#include "soporte/paquete_prueba.h"
#include "soporte/servidor_falso.h"

using namespace velisto::prueba;
using namespace std::chrono_literals;

namespace {

const std::string kId = "T/1";  // travels as one segment
// The id with its slash escaped, as it must appear in a path: JSON bodies carry `kId`, addresses
// carry this form. An unescaped slash would make two segments and miss every route below.
const std::string kRuta = "/v1/trabajos/T%2F1";

// Leaving out `subida` is how the service says that it needs no audio; the job then skips both the
// upload and the call to "/iniciar".
Json creado(bool conSubida, const std::string& url) {
    Json j{{"id", kId}, {"estado", "esperando_subida"}};
    if (conSubida) j["subida"] = Json{{"url", url}, {"cabeceras", {{"X-Firma", "f1"}}}};
    return j;
}

// The answers of a job that goes well, which the cases then alter. `otro` must already be running,
// since its addresses are copied into the answers here.
Json escenarioBueno(const ServidorFalso& otro, bool conSubida = true) {
    Json r;
    r["/v1/trabajos"] = Json{{"json", creado(conSubida, otro.url("/subir").toStdString())}};
    r[kRuta + "/iniciar"] = Json{{"json", {{"id", kId}, {"estado", "en_cola"}}}};
    // An array is served one answer per request, so the first poll sees the job at work and the
    // second sees it done.
    r[kRuta] = Json::array(
        {Json{{"json",
               {{"id", kId}, {"estado", "procesando"}, {"paso", "separacion"}, {"progreso", 0.5}}}},
         Json{{"json",
               {{"id", kId}, {"estado", "listo"}, {"cancion", "demo"}, {"reutilizada", true}}}}});
    r[kRuta + "/paquete"] =
        Json{{"json", {{"cancion", "demo"}, {"url", otro.url("/p.velisto").toStdString()}}}};
    return r;
}

// What the listeners saw during one run. The job is held by a shared pointer, so its final state
// can be read after the run is over.
struct ResultadoTrabajo {
    std::shared_ptr<Trabajo> trabajo = std::make_shared<Trabajo>();
    bool quitado = false;
    std::vector<double> progresos;  // upload progress seen by the listeners
    std::vector<QString> textos;
};

class TrabajosNube : public ::testing::Test {
  protected:
    void SetUp() override {
        appQt();
        datos_ = QString::fromStdString(carpetaTemporal("nube-datos"));
        biblioteca_ = std::make_unique<Biblioteca>(datos_);
        audio_ = QDir(datos_).filePath("audio.flac");
        QFile f(audio_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300000, 'a'));  // the length comes from `duracion_`
    }

    // Puts a sign-in file where `Nube` looks for it. Call it before `correr`, which builds the
    // client.
    void firmar() {
        QFile f(QDir(datos_).filePath("nube.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"token":"tk","usuario":1})");
    }

    // Runs one whole job: it builds a new client, connects the hooks to the fixture and waits
    // until the job fails or is removed. The caller gets the outcome and what the listeners saw on
    // the way.
    ResultadoTrabajo correr(const QString& servidor,
                            std::optional<QString> artista = std::nullopt) {
        // The silent cases wait these out; every other answer must come
        // within them on a busy machine too (400 ms failed there).
        OpcionesNube o;
        o.plazo = 2s;
        o.plazoSubida = 2s;
        o.inactividad = 2s;
        o.intervaloSeguir = 5ms;
        // A low limit keeps the silent cases short: three polls of 2 s each make about 6 s, well
        // within the 20 s wait below.
        o.fallosSeguidos = 3;
        // Kept in a member so that the client outlives this call and a case can still look at its
        // session.
        nube_ = std::make_unique<Nube>(servidor, datos_, o);
        ResultadoTrabajo r;
        EntornoNube e;
        e.nube = nube_.get();
        // Chosen when the job asks, so a case can set a fixed length, no length, or the measured
        // one before calling `correr`.
        e.duracion = [this](const QString& ruta) {
            return duracionReal_ ? Nucleo::duracionArchivo(ruta) : duracion_;
        };
        e.importar = [this](const QString& ruta) { return biblioteca_->importar(ruta); };
        bool fin = false;
        // Called on each change of the job. Progress is recorded for the upload state alone, so
        // the fractions of later steps do not mix with it.
        e.avisar = [&r, &fin] {
            const auto& t = *r.trabajo;
            if (t.estado && t.estado->estado == "subiendo")
                r.progresos.push_back(t.estado->progreso);
            r.textos.push_back(t.texto());
            // `quitar` just sets its flag; the end is noticed at the notice that follows it, so a
            // successful job has to be removed before its last call to `avisar`.
            fin = t.error.has_value() || r.quitado;
        };
        e.quitar = [&r](const std::shared_ptr<Trabajo>&) { r.quitado = true; };
        ProcesoNube::correr(r.trabajo, {audio_, "Mi título", artista, std::nullopt}, std::move(e),
                            &padre_);
        EXPECT_TRUE(esperar([&] { return fin; }, 20000));
        return r;
    }

    QString datos_, audio_;
    std::unique_ptr<Biblioteca> biblioteca_;
    std::unique_ptr<Nube> nube_;
    // Exactly the longest length accepted, so the default also covers the edge; 900.5 is refused
    // further down.
    std::optional<double> duracion_ = 900.0;
    bool duracionReal_ = false;  // measured by the real core
    // Declared last and so destroyed first: any job objects still parented to it go before the
    // client and the library.
    QObject padre_;
};

}  // namespace

TEST_F(TrabajosNube, SubeSigueBajaEImportaConElTituloEscrito) {
    firmar();
    ServidorFalso otro(Json{
        {"rutas", {{"/subir", {{"estado", 200}}}, {"/p.velisto", {{"archivo", paqueteDemo()}}}}}});
    ASSERT_TRUE(otro.enMarcha());
    ServidorFalso s(Json{{"rutas", escenarioBueno(otro)}});
    ASSERT_TRUE(s.enMarcha());
    // An artist of blanks alone: it travels to the service as typed, but must not replace the
    // artist that the package brings.
    const ResultadoTrabajo r = correr(s.url(), QStringLiteral("   "));
    ASSERT_FALSE(r.trabajo->error) << r.trabajo->error.value_or("").toStdString();
    EXPECT_TRUE(r.quitado);
    // The creation request, keys in their order.
    const auto alta = s.peticiones("/v1/trabajos");
    ASSERT_EQ(alta.size(), 1u);
    // Compared as text, which fixes the order of the keys as well as the values. The length keeps
    // its decimal, and what is not known is sent as null and not left out.
    EXPECT_EQ(
        alta[0]["cuerpo"],
        R"({"duracion_s":900.0,"bytes":300000,"titulo":"Mi título","artista":"   ","idioma":null,"huella":null})");
    // The upload: PUT by default, the whole file, the service's header, our
    // length, and none of the service's own headers.
    const auto subida = otro.peticiones("/subir");
    ASSERT_EQ(subida.size(), 1u);
    EXPECT_EQ(subida[0]["metodo"], "PUT");
    EXPECT_EQ(subida[0]["bytes"], 300000);
    EXPECT_EQ(subida[0]["cabeceras"]["x-firma"], "f1");
    EXPECT_EQ(subida[0]["cabeceras"]["content-length"], "300000");
    // The upload goes to another host, which must learn neither the token nor the edition.
    EXPECT_FALSE(subida[0]["cabeceras"].contains("authorization"));
    EXPECT_FALSE(subida[0]["cabeceras"].contains("x-edicion"));
    EXPECT_EQ(s.peticiones(kRuta + "/iniciar").size(), 1u);
    // The download obeys the same rule: the package server gets no sign-in header.
    EXPECT_FALSE(otro.peticiones("/p.velisto")[0]["cabeceras"].contains("authorization"));
    EXPECT_EQ(otro.peticiones("/p.velisto")[0]["cabeceras"]["accept-encoding"], "identity");
    // Progress has to move forwards without a step back and reach 1.0, since listeners may draw it
    // directly.
    ASSERT_FALSE(r.progresos.empty());
    EXPECT_DOUBLE_EQ(r.progresos.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(r.progresos.begin(), r.progresos.end()));
    // The song: typed title, the package's artist kept, its cloud record.
    const auto canciones = biblioteca_->canciones();
    ASSERT_EQ(canciones.size(), 1u);
    EXPECT_EQ(canciones[0].titulo(), "Mi título");
    // Opened again from its folder, so the check covers what was written to disk and not just the
    // object in memory.
    const auto demo = Cancion::abrir(canciones[0].carpeta());
    EXPECT_TRUE(demo.artista().has_value());
    const auto info = InfoNube::de(canciones[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->trabajo, QString::fromStdString(kId));
    // The step "separacion" of the first poll must have been shown as its own text at some point
    // before the job ended.
    EXPECT_NE(std::find(r.textos.begin(), r.textos.end(), l10n::tr().separandoVoz()),
              r.textos.end());
}

TEST_F(TrabajosNube, SinSubidaNoSubeNiInicia) {
    firmar();
    // No "/subir" route here: the service gives no upload address, so the job goes from creation
    // straight to polling.
    ServidorFalso otro(Json{{"rutas", {{"/p.velisto", {{"archivo", paqueteDemo()}}}}}});
    ASSERT_TRUE(otro.enMarcha());
    ServidorFalso s(Json{{"rutas", escenarioBueno(otro, false)}});
    ASSERT_TRUE(s.enMarcha());
    const ResultadoTrabajo r = correr(s.url());
    ASSERT_FALSE(r.trabajo->error);
    EXPECT_TRUE(s.peticiones(kRuta + "/iniciar").empty());
    EXPECT_TRUE(otro.peticiones("/subir").empty());
    EXPECT_TRUE(r.progresos.empty());
}

TEST_F(TrabajosNube, ComprobacionesPreviasNoEnvianNada) {
    const auto& t = l10n::tr();
    // A server without routes still records what it receives, so the empty list at the end proves
    // that no check needed the network.
    ServidorFalso s(Json{{"rutas", Json::object()}});
    ASSERT_TRUE(s.enMarcha());
    // There is no session yet either, so this also fixes the order: the missing address is
    // reported before the missing sign-in.
    EXPECT_EQ(correr("").trabajo->error, t.faltaDireccionServidor());
    EXPECT_EQ(correr(s.url()).trabajo->error, t.entraTuCuentaParaProcesar());
    firmar();
    // Half a second over the limit of 900 is enough to be refused.
    duracion_ = 900.5;
    EXPECT_EQ(correr(s.url()).trabajo->error, t.cancionDuraMas15Minutos());
    // No length at all stands for audio that could not be read, which has a different text from
    // audio that is too long.
    duracion_ = std::nullopt;
    EXPECT_EQ(correr(s.url()).trabajo->error, t.noPuedeLeerEseAudio());
    EXPECT_TRUE(s.peticiones().empty());
    // A job refused by these checks leaves the user signed in.
    EXPECT_TRUE(nube_->sesion());
}

TEST_F(TrabajosNube, FallosDelFlujo) {
    const auto& t = l10n::tr();
    firmar();
    // Storage routes for the cases below. "/pcorto" stops after 100 bytes of the package, so the
    // download begins and then falls silent.
    ServidorFalso otro(Json{{"rutas",
                             {{"/subir500", {{"estado", 500}}},
                              {"/mudo", {{"sin_respuesta", true}}},
                              {"/p403", {{"estado", 403}}},
                              {"/p.velisto", {{"archivo", paqueteDemo()}}},
                              {"/pcorto", {{"archivo", paqueteDemo()}, {"parar_tras", 100}}}}}});
    ASSERT_TRUE(otro.enMarcha());
    // Each case is a change to the good flow plus the text it must end with; the failure comes
    // from that one change.
    struct Caso {
        const char* nombre;
        std::function<void(Json&)> cambiar;
        QString error;
    } casos[] = {
        {"file: upload address",
         [](Json& r) { r["/v1/trabajos"]["json"]["subida"]["url"] = "file:///tmp/robado"; },
         t.error_3("")},
        {"upload answered 500",
         [&](Json& r) {
             r["/v1/trabajos"]["json"]["subida"]["url"] = otro.url("/subir500").toStdString();
         },
         t.noPudoSubirAudioError(500)},
        {"upload never answered",
         [&](Json& r) {
             r["/v1/trabajos"]["json"]["subida"]["url"] = otro.url("/mudo").toStdString();
         },
         t.cortoSubidaVuelveIntentarlo()},
        {"poll 404",
         [](Json& r) {
             r[kRuta] = Json{{"estado", 404}, {"json", {{"detail", "no existe"}}}};
         },
         "no existe"},
        {"polls without an answer",
         [](Json& r) {
             r[kRuta] = Json{{"sin_respuesta", true}};
         },
         t.servidorNoRespondeCompruebaConexion()},
        {"job ends in error",
         [](Json& r) {
             r[kRuta] = Json{{"json", {{"id", kId}, {"estado", "error"}}}};
         },
         t.noPudoProcesar()},
        {"package refused",
         [&](Json& r) { r[kRuta + "/paquete"]["json"]["url"] = otro.url("/p403").toStdString(); },
         t.noPudoBajarCancionError(403)},
        {"package silent mid-body",
         [&](Json& r) { r[kRuta + "/paquete"]["json"]["url"] = otro.url("/pcorto").toStdString(); },
         t.cortoDescargaVuelveIntentarlo()},
    };
    for (auto& c : casos) {
        // Every case starts from the good flow with a working upload.
        Json r = escenarioBueno(otro);
        // There is no "/subir" route here, so the upload goes to "/p.velisto", which accepts it.
        // This comes before `cambiar`, so that the upload cases can replace the address.
        r["/v1/trabajos"]["json"]["subida"]["url"] = otro.url("/p.velisto").toStdString();
        c.cambiar(r);
        ServidorFalso s(Json{{"rutas", r}});
        ASSERT_TRUE(s.enMarcha());
        const ResultadoTrabajo res = correr(s.url());
        ASSERT_TRUE(res.trabajo->error) << c.nombre;
        // Compared by its beginning, as the rest of this message carries a detail that the case
        // does not fix.
        if (std::string(c.nombre) == "file: upload address")
            EXPECT_TRUE(res.trabajo->error->startsWith(t.error_3(""))) << c.nombre;
        else
            EXPECT_EQ(*res.trabajo->error, c.error) << c.nombre;
        // A failed job stays in the list so that its error can be read; removal is for success.
        EXPECT_FALSE(res.quitado) << c.nombre;
    }
    // Checked after all the cases together: a refused or broken download must not leave a song
    // behind.
    EXPECT_TRUE(biblioteca_->canciones().empty());
}

// The service stops reading mid-upload: the job fails once no byte has gone
// for the idle limit, instead of hanging for ever.
TEST_F(TrabajosNube, UnaSubidaQueSeAtascaFalla) {
    firmar();
    {
        // Opening for writing empties the file and `resize` then extends it to 64 MiB without
        // writing data. With a small file the sockets could swallow the whole body and the stall
        // would not show.
        QFile f(audio_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(64LL * 1024 * 1024);  // beyond what the sockets buffer
    }
    ServidorFalso otro(Json{{"rutas", {{"/atasco", {{"sin_leer", true}}}}}});
    ASSERT_TRUE(otro.enMarcha());
    Json r = escenarioBueno(otro);
    r["/v1/trabajos"]["json"]["subida"]["url"] = otro.url("/atasco").toStdString();
    ServidorFalso s(Json{{"rutas", r}});
    ASSERT_TRUE(s.enMarcha());
    const ResultadoTrabajo res = correr(s.url());
    EXPECT_EQ(res.trabajo->error, l10n::tr().cortoSubidaVuelveIntentarlo());
    // Some bytes did go out before the stall, so this tests the idle limit in mid-upload and not a
    // failure to connect; the end must not be reported as reached.
    ASSERT_FALSE(res.progresos.empty());
    EXPECT_LT(res.progresos.back(), 1.0);
}

// The length comes from the real core: 900 s is accepted, 901 s refused.
TEST_F(TrabajosNube, DuracionMedidaPorElNucleo) {
    firmar();
    const std::string f900 =
        fixture("nube/silencio_900.flac", "sox -R -n -r 8000 -c 1 -b 16 {} trim 0 900");
    const std::string f901 =
        fixture("nube/silencio_901.flac", "sox -R -n -r 8000 -c 1 -b 16 {} trim 0 901");
    ASSERT_FALSE(f900.empty());
    ASSERT_FALSE(f901.empty());
    // No routes, so a length that passes the check shows itself as one creation request answered
    // with 404.
    ServidorFalso s(Json{{"rutas", Json::object()}});
    ASSERT_TRUE(s.enMarcha());
    duracionReal_ = true;
    // The refused file goes first, while the request list is still empty; the accepted one then
    // leaves exactly one request to look at.
    audio_ = QString::fromStdString(f901);
    EXPECT_EQ(correr(s.url()).trabajo->error, l10n::tr().cancionDuraMas15Minutos());
    EXPECT_TRUE(s.peticiones().empty());
    audio_ = QString::fromStdString(f900);
    correr(s.url());  // fails at the service (404), after the creation request
    const auto alta = s.peticiones("/v1/trabajos");
    ASSERT_EQ(alta.size(), 1u);
    EXPECT_EQ(Json::parse(alta[0]["cuerpo"].get<std::string>())["duracion_s"], 900.0);
    // The sign-in file exists and can be opened, so the failure comes from its content and not
    // from a missing path.
    audio_ = QDir(datos_).filePath("nube.json");  // not audio
    EXPECT_EQ(correr(s.url()).trabajo->error, l10n::tr().noPuedeLeerEseAudio());
}

TEST_F(TrabajosNube, DiecinueveFallosDeRedSeguidosNoParanElSeguimiento) {
    firmar();
    ServidorFalso otro(Json{{"rutas", {{"/p.velisto", {{"archivo", paqueteDemo()}}}}}});
    ASSERT_TRUE(otro.enMarcha());
    // Without an upload the job goes straight to polling, which is what this case is about.
    Json r = escenarioBueno(otro, false);
    // fallosSeguidos is 3 here: two silent polls, a good one, two more, done.
    const Json mudo{{"sin_respuesta", true}};
    const Json bueno{{"json", {{"id", kId}, {"estado", "procesando"}}}};
    const Json listo{{"json", {{"id", kId}, {"estado", "listo"}, {"cancion", "demo"}}}};
    // The count of failures in a row runs 1, 2, 0, 1, 2 and then the job is done. Four polls fail
    // in total, so without the reset at the good answer the next silent one would be the third and
    // end the job.
    r[kRuta] = Json::array({mudo, mudo, bueno, mudo, mudo, listo});
    ServidorFalso s(Json{{"rutas", r}});
    ASSERT_TRUE(s.enMarcha());
    const ResultadoTrabajo res = correr(s.url());
    EXPECT_FALSE(res.trabajo->error);
    // Each entry of the script was used once: no poll was given up early and none came after the
    // job was done.
    EXPECT_EQ(s.peticiones(kRuta).size(), 6u);
}
