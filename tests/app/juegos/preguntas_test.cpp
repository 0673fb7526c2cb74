// The song cards and the two question builders, with seeded random sources:
// which songs and lines take part, the stretch to play, the options, and the
// end of a game's questions.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <set>

#include "juegos/ficha_juego.h"
#include "juegos/palabras_juego.h"
#include "juegos/pregunta_cancion.h"
#include "juegos/pregunta_letra.h"
#include "paquete/cancion.h"
#include "paquete/letra.h"
#include "paquete/melodia.h"
#include "soporte/fixtures.h"

namespace {

FichaJuego ficha(const QString& id, double duracion, std::vector<std::pair<double, double>> frases,
                 std::vector<LineaJuego> lineas = {}) {
    FichaJuego f;
    f.id = id;
    f.titulo = "Título " + id;
    f.duracion = duracion;
    f.frases = std::move(frases);
    f.lineas = std::move(lineas);
    return f;
}

LineaJuego linea(double inicio, const char* texto) {
    return {inicio, inicio + 3, QString::fromUtf8(texto).split(' ')};
}

const std::vector<std::pair<double, double>> kFrases{{15, 18}, {22, 25}};

}  // namespace

TEST(AdivinaCancion, SoloEntranCancionesDeMasDe30SegundosConFrases) {
    const std::vector<FichaJuego> fichas{
        ficha("a", 40, kFrases),
        ficha("corta", 30.0, kFrases),
        ficha("b", 40, kFrases),
        ficha("muda", 50, {}),
    };
    for (unsigned semilla = 0; semilla < 50; ++semilla) {
        Aleatorio a(semilla);
        const auto p = adivinaCancion(fichas, a, {});
        ASSERT_TRUE(p);
        ASSERT_EQ(p->opciones.size(), 2u);
        std::set<QString> ids;
        for (const FichaJuego& f : p->opciones) ids.insert(f.id);
        EXPECT_EQ(ids, (std::set<QString>{"a", "b"}));
        EXPECT_EQ(p->opciones[p->correcta].id, p->ficha.id);
    }
    // One song taking part, or none: no question.
    Aleatorio a(1);
    EXPECT_FALSE(adivinaCancion({fichas[0], fichas[1], fichas[3]}, a, {}));
    EXPECT_FALSE(adivinaCancion({}, a, {}));
}

TEST(AdivinaCancion, HastaCuatroOpcionesYTodasLasCancionesAntesDeRepetir) {
    std::vector<FichaJuego> fichas;
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) fichas.push_back(ficha(id, 60, kFrases));
    Aleatorio a(7);
    QSet<QString> usadas;
    std::set<QString> primeras;
    for (int i = 0; i < 6; ++i) {
        const auto p = adivinaCancion(fichas, a, usadas);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->opciones.size(), 4u);
        // Options are four different songs, the right one among them.
        std::set<QString> ids;
        for (const FichaJuego& f : p->opciones) ids.insert(f.id);
        EXPECT_EQ(ids.size(), 4u);
        EXPECT_EQ(p->opciones[p->correcta].id, p->ficha.id);
        EXPECT_FALSE(usadas.contains(p->ficha.id)) << "asked again too early";
        usadas.insert(p->ficha.id);
        primeras.insert(p->ficha.id);
    }
    EXPECT_EQ(primeras.size(), 6u);
    // All asked: songs come again from all of them.
    const auto otra = adivinaCancion(fichas, a, usadas);
    ASSERT_TRUE(otra);
    // Three songs give three options.
    Aleatorio b(3);
    EXPECT_EQ(adivinaCancion({fichas[0], fichas[1], fichas[2]}, b, {})->opciones.size(), 3u);
}

TEST(AdivinaCancion, ElTrozoEmpiezaDosSegundosAntesDeLaFraseYDuraDiez) {
    Aleatorio a(11);
    const FichaJuego otra = ficha("otra", 40, kFrases);
    // A phrase at 1 s: no phrase in the body, the stretch is 0 to 10.
    auto p = adivinaCancion({ficha("x", 40, {{1, 3}}), otra}, a, {"otra"});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ficha.id, "x");
    EXPECT_DOUBLE_EQ(p->inicio, 0.0);
    EXPECT_DOUBLE_EQ(p->fin, 10.0);
    // A phrase 3 s before the end of a 40 s song: the stretch ends at 40.
    p = adivinaCancion({ficha("x", 40, {{37, 39}}), otra}, a, {"otra"});
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->inicio, 35.0);
    EXPECT_DOUBLE_EQ(p->fin, 40.0);
    // With a phrase in the body (after 25 %, 10 s before the end), only it.
    for (int i = 0; i < 20; ++i) {
        p = adivinaCancion({ficha("x", 100, {{2, 4}, {50, 55}, {95, 99}}), otra}, a, {"otra"});
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(p->inicio, 48.0);
        EXPECT_DOUBLE_EQ(p->fin, 58.0);
    }
}

namespace {

// Three songs whose lines qualify except where noted.
std::vector<FichaJuego> fichasLetra() {
    return {
        ficha("a", 60, kFrases,
              {linea(1.0, "la luna canta sola"),           // starts too early
               linea(4.0, "el mar responde ya"),           // starts exactly at 4 s
               linea(6.5, "¿Dónde estará mi corazón?")}),  // asked: "corazón"
        ficha("b", 60, kFrases,
              {linea(8.0, "una dos tres"),  // three words
               linea(9.25, "ven conmigo esta noche")}),
        ficha("c", 60, kFrases, {linea(12.0, "sol y mar azul")}),
    };
}

}  // namespace

TEST(CompletaLetra, PreguntaCadaLineaQueCualificaUnaVezYLuegoNada) {
    const auto fichas = fichasLetra();
    Aleatorio a(5);
    QSet<QString> usadas;
    std::set<QString> preguntadas;
    for (int i = 0; i < 3; ++i) {
        const auto p = completaLetra(fichas, a, usadas);
        ASSERT_TRUE(p) << i;
        const QString etiqueta = etiquetaLinea(p->ficha.id, p->linea.inicio);
        EXPECT_FALSE(usadas.contains(etiqueta));
        usadas.insert(etiqueta);
        preguntadas.insert(etiqueta);
        EXPECT_GE(p->opciones.size(), 2);
        EXPECT_LE(p->opciones.size(), 4);
        EXPECT_EQ(normalizar(p->opciones[p->correcta]), normalizar(p->linea.palabras[p->oculta]));
    }
    EXPECT_EQ(preguntadas, (std::set<QString>{"a@6.5", "b@9.25", "c@12"}));
    EXPECT_FALSE(completaLetra(fichas, a, usadas));
}

TEST(CompletaLetra, OcultaLaPalabraMasLargaYOfreceLasDeLargoMasParecido) {
    // Library vocabulary (normalised length): estará 6, corazón 7, conmigo 7,
    // noche 5, esta 4, ... ; "¿Dónde" 5.
    auto fichas = fichasLetra();
    Aleatorio a(2);
    QSet<QString> usadas{"b@9.25", "c@12"};
    for (int i = 0; i < 20; ++i) {
        const auto p = completaLetra(fichas, a, usadas);
        ASSERT_TRUE(p);
        // "¿Dónde estará mi corazón?": the longest is "corazón?" (7).
        EXPECT_EQ(p->oculta, 3);
        EXPECT_EQ(p->opciones[p->correcta], QString::fromUtf8("corazón"));
        EXPECT_EQ(p->antes(), QString::fromUtf8("¿Dónde estará mi"));
        EXPECT_EQ(p->despues(), "");
        ASSERT_EQ(p->opciones.size(), 4);
        // Distractors: 7 letters ("conmigo", "responde" has 8), then 6 or 8.
        std::set<QString> otras;
        for (int k = 0; k < 4; ++k)
            if (k != p->correcta) otras.insert(p->opciones[k]);
        EXPECT_TRUE(otras.count("conmigo"));
        for (const QString& o : otras)
            EXPECT_LE(std::abs(longitudPalabra(normalizar(o)) - 7), 1) << o.toStdString();
    }
}

TEST(CompletaLetra, SinPreguntaCuandoLaPalabraMasLargaEsCortaOFaltanOpciones) {
    // A line of short words beside a good one: when the short one is drawn
    // there is no question (no other line is tried).
    const std::vector<FichaJuego> fichas{
        ficha("a", 60, kFrases, {linea(5, "yo tu el la"), linea(7, "quiero cantar esta noche")})};
    Aleatorio a(0);
    int nada = 0, alguna = 0;
    for (int i = 0; i < 40; ++i) (completaLetra(fichas, a, {}) ? alguna : nada)++;
    EXPECT_GT(nada, 0);
    EXPECT_GT(alguna, 0);

    // A vocabulary of only the hidden word gives one option: no question.
    const std::vector<FichaJuego> sola{ficha("s", 60, kFrases, {linea(5, "ay ay ay corazón")})};
    EXPECT_FALSE(completaLetra(sola, a, {}));
}

TEST(FichaJuego, PalabrasDeLasEntradasRecortadasOElTextoPartido) {
    Letra letra;
    Linea con;
    con.inicio = 5;
    con.fin = 7;
    con.texto = "no se usa";
    for (const char* w : {" hola ", "mundo", "   "}) {
        Palabra p;
        p.palabra = w;
        con.palabras.push_back(p);
    }
    Linea sin;
    sin.inicio = 8;
    sin.fin = 9;
    sin.texto = "  tres   palabras\taqui ";
    letra.lineas = {con, sin};
    Melodia melodia;
    melodia.frases = {{1, 2}, {3, 4}};
    const FichaJuego f = fichaJuego("id", "T", 33.5, melodia, letra);
    EXPECT_EQ(f.frases, (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}}));
    ASSERT_EQ(f.lineas.size(), 2u);
    EXPECT_EQ(f.lineas[0].palabras, (QStringList{"hola", "mundo", ""}));
    EXPECT_EQ(f.lineas[1].palabras, (QStringList{"tres", "palabras", "aqui"}));
    EXPECT_DOUBLE_EQ(f.duracion, 33.5);
}

TEST(FichaJuego, UnaCancionSinMelodiaLegibleQuedaFuera) {
    const QString dir = QString::fromStdString(velisto::prueba::carpetaTemporal("ficha_juego"));
    auto escribir = [&](const QString& nombre, const QByteArray& datos) {
        QFile f(dir + "/" + nombre);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(datos);
    };
    escribir("manifest.json", R"({"formato":"velisto-paquete","version_formato":1,"id":"x",)"
                              R"("titulo":"X","duracion_s":40})");
    escribir("letra.json", R"({"idioma":"es","lineas":[]})");
    const Cancion c = Cancion::abrir(dir);
    EXPECT_FALSE(fichaJuego(c));  // no melodia.json
    escribir("melodia.json", "{no es json");
    EXPECT_FALSE(fichaJuego(c));
    escribir("melodia.json", R"({"curva":{"inicio":0,"paso":0.01,"cents":[]},)"
                             R"("afinacion_cents":0,"notas":[],"frases":[]})");
    const auto f = fichaJuego(c);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->id, "x");
    // A manifest without its duration.
    escribir("manifest.json",
             R"({"formato":"velisto-paquete","version_formato":1,"id":"x","titulo":"X"})");
    EXPECT_FALSE(fichaJuego(Cancion::abrir(dir)));
}
