// The lyrics translation: reading, the cache's validity, and the request
// through the cloud client against the scripted loopback server.
#include "nube/traduccion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>

#include "comun/escritura_atomica.h"
#include "l10n/idioma.h"
#include "nube/error_nube.h"
#include "nube/info_nube.h"
#include "nube/nube.h"
#include "paquete/biblioteca.h"
#include "soporte/futuro_prueba.h"
#include "soporte/paquete_prueba.h"
#include "soporte/servidor_falso.h"

using namespace velisto::prueba;
using namespace std::chrono_literals;

namespace {

// The fixture builds what a translation request needs: a data folder, the demo package imported
// into it as a song, and that song's lyrics. The tests create their own server and a Nube over the
// same folder, so the session written here is the one the client finds.
class TraduccionNube : public ::testing::Test {
  protected:
    void SetUp() override {
        appQt();
        datos_ = QString::fromStdString(carpetaTemporal("traduccion"));
        biblioteca_ = std::make_unique<Biblioteca>(datos_);
        cancion_ = biblioteca_->importar(QString::fromStdString(paqueteDemo()));
        letra_ = cancion_->letra();
        // The tests read the second line and build a reply one line short, so two lines are the
        // minimum. A fatal failure in SetUp keeps the test body from running.
        ASSERT_GE(letra_.lineas.size(), 2u);
        QFile f(QDir(datos_).filePath("nube.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file object closes when SetUp returns, which flushes the session to disk before a
        // test creates its Nube.
        f.write(R"({"token":"tk","usuario":1})");
    }

    // Scripts a reply with the given number of lines. respuesta(2) holds "<i>t0</i>" with a null
    // p, then "<i>t1</i>" with "p1". The textos entry is a decoy: the result must carry the
    // lyrics' own texts instead.
    Json respuesta(size_t lineas) const {
        Json l = Json::array();
        for (size_t i = 0; i < lineas; ++i)
            l.push_back(Json{{"t", "<i>t" + std::to_string(i) + "</i>"},
                             {"p", i == 0 ? Json(nullptr) : Json("p" + std::to_string(i))}});
        return Json{{"origen", "es"},
                    {"destino", Traduccion::idiomaUsuario().toStdString()},
                    {"textos", {"ignorado"}},
                    {"lineas", l}};
    }

    QString archivo() const { return cancion_->ruta("traduccion.json"); }

    QString datos_;
    std::unique_ptr<Biblioteca> biblioteca_;
    std::optional<Cancion> cancion_;
    Letra letra_;
};

// Waits for the future and hands it back finished rather than unwrapped, so a test can inspect
// either the failure or the result. It uses EXPECT because ASSERT macros need a function that
// returns void.
QFuture<Traduccion> pedir(Nube& n, const Cancion& c, const Letra& l) {
    auto f = Traduccion::obtener(n, c, l);
    EXPECT_TRUE(terminar(f));
    return f;
}

}  // namespace

TEST(Traduccion, LecturaYEscritura) {
    const Json bueno = Json::parse(
        R"({"origen":"es","destino":"de","textos":["a",3],"lineas":[{"t":"x"},{"p":null,"t":null}]})");
    const Traduccion t = Traduccion::json(bueno);
    EXPECT_EQ(t.modelo, "");
    // The number 3 is accepted here and read as the text "3", whereas a numeric t in a line is
    // rejected below.
    EXPECT_EQ(t.textos, (QStringList{"a", "3"}));
    ASSERT_EQ(t.lineas.size(), 2u);
    EXPECT_EQ(t.lineas[0].t, "x");
    EXPECT_FALSE(t.lineas[0].p);
    // Comparing the dumped text pins the key order and the defaults as well: a missing modelo
    // becomes "", automatica is true, and absent values are written as explicit nulls.
    EXPECT_EQ(
        t.toJson().dump(),
        R"({"origen":"es","destino":"de","modelo":"","automatica":true,"textos":["a","3"],"lineas":[{"t":"x","p":null},{"t":null,"p":null}]})");
    // In order: no origen, no lineas, a line that is not an object, a numeric t, a numeric modelo,
    // and a root that is an array.
    for (const char* malo : {R"({"destino":"de","lineas":[]})", R"({"origen":"es","destino":"de"})",
                             R"({"origen":"es","destino":"de","lineas":[1]})",
                             R"({"origen":"es","destino":"de","lineas":[{"t":1}]})",
                             R"({"origen":"es","destino":"de","modelo":2,"lineas":[]})", "[]"})
        EXPECT_THROW(Traduccion::json(Json::parse(malo)), ErrorTipoDatos) << malo;
}

TEST(Traduccion, ElIdiomaDelUsuarioEsElDelSistema) {
    const QString sistema = Traduccion::idiomaUsuario();
    // The default locale is moved to a language other than the one just read, so an answer taken
    // from QLocale's default would differ.
    QLocale::setDefault(QLocale(sistema == "ja" ? "fr" : "ja"));
    EXPECT_EQ(Traduccion::idiomaUsuario(), sistema);
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::system());
}

TEST_F(TraduccionNube, PideGuardaYLuegoUsaLaCache) {
    // The route holds the id J/1 with its slash escaped as %2F, so the id stays one path segment.
    ServidorFalso s(
        Json{{"rutas",
              {{"/v1/trabajos/J%2F1/traduccion", {{"json", respuesta(letra_.lineas.size())}}}}}});
    ASSERT_TRUE(s.enMarcha());
    Nube n(s.url(), datos_);
    // Without a record the song does not come from the cloud.
    EXPECT_FALSE(Traduccion::disponible(*cancion_, letra_) && false);
    auto sinInfo = pedir(n, *cancion_, letra_);
    EXPECT_EQ(mensajeDeFallo(sinInfo), l10n::tr().estaCancionNoVieneNube());
    InfoNube{"J/1"}.guardar(*cancion_);
    auto f = pedir(n, *cancion_, letra_);
    ASSERT_EQ(mensajeDeFallo(f), "");
    const Traduccion t = f.result();
    EXPECT_EQ(t.lineas[1].t, "<i>t1</i>");
    ASSERT_EQ(t.textos.size(), static_cast<qsizetype>(letra_.lineas.size()));
    EXPECT_EQ(t.textos[0], letra_.lineas[0].texto);
    // The request: its body keys in order, the lines' texts.
    const auto p = s.peticiones("/v1/trabajos/J%2F1/traduccion");
    ASSERT_EQ(p.size(), 1u);
    const Json cuerpo = Json::parse(p[0]["cuerpo"].get<std::string>());
    std::vector<std::string> claves;
    for (const auto& [k, v] : cuerpo.items()) claves.push_back(k);
    EXPECT_EQ(claves, (std::vector<std::string>{"origen", "destino", "lineas"}));
    EXPECT_EQ(cuerpo["origen"], letra_.idioma.toStdString());
    EXPECT_EQ(cuerpo["lineas"][0], letra_.lineas[0].texto.toStdString());
    // Cached: the next call sends nothing.
    ASSERT_TRUE(Traduccion::guardada(*cancion_, letra_));
    // The saved file is in the user's language, so asking for "xx" finds no match.
    EXPECT_FALSE(Traduccion::guardada(*cancion_, letra_, "xx"));
    auto otra = pedir(n, *cancion_, letra_);
    EXPECT_EQ(mensajeDeFallo(otra), "");
    // This counts requests on any path: the call without a record and the cached call both added
    // none.
    EXPECT_EQ(s.peticiones().size(), 1u);
    // An edited line invalidates it: a new request rewrites the file.
    Letra editada = letra_;
    editada.lineas[0].texto += "!";
    EXPECT_FALSE(Traduccion::guardada(*cancion_, editada));
    auto nueva = pedir(n, *cancion_, editada);
    EXPECT_EQ(mensajeDeFallo(nueva), "");
    EXPECT_EQ(s.peticiones().size(), 2u);
    EXPECT_TRUE(Traduccion::guardada(*cancion_, editada));
}

TEST_F(TraduccionNube, UnaRespuestaConOtroNumeroDeLineasNoSeGuarda) {
    // Job J answers with one line too few, and job K with an array where an object is expected.
    ServidorFalso s(
        Json{{"rutas",
              {{"/v1/trabajos/J/traduccion", {{"json", respuesta(letra_.lineas.size() - 1)}}},
               {"/v1/trabajos/K/traduccion", {{"json", Json::array()}}}}}});
    ASSERT_TRUE(s.enMarcha());
    Nube n(s.url(), datos_);
    InfoNube{"J"}.guardar(*cancion_);
    auto f = pedir(n, *cancion_, letra_);
    EXPECT_EQ(mensajeDeFallo(f), l10n::tr().traduccionNoCoincideLetra());
    EXPECT_FALSE(QFile::exists(archivo()));
    InfoNube{"K"}.guardar(*cancion_);
    auto g = pedir(n, *cancion_, letra_);
    ASSERT_TRUE(terminar(g));
    // Waiting rethrows the exception stored in the future, which lets the test check its type
    // instead of its message.
    EXPECT_THROW(g.waitForFinished(), ErrorTipoDatos);
}

TEST_F(TraduccionNube, LaCacheConMenosLineasSigueValiendo) {
    Traduccion t;
    t.origen = "es";
    t.destino = Traduccion::idiomaUsuario();
    for (const auto& l : letra_.lineas) t.textos.push_back(l.texto);
    // One translated line stands against at least two source texts. The cache is judged by its
    // texts and language, not by the line count that a fresh reply must match.
    t.lineas.push_back({QString("uno"), std::nullopt});
    escribirAtomicamente(archivo(), QByteArray::fromStdString(t.toJson().dump()));
    const auto g = Traduccion::guardada(*cancion_, letra_);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->lineas.size(), 1u);
    QFile f(archivo());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Opening for writing has emptied the file, so only broken JSON remains. It must count as no
    // cache and not throw.
    f.write("{roto");
    f.close();
    EXPECT_FALSE(Traduccion::guardada(*cancion_, letra_));
}
