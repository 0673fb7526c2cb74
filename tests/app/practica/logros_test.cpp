// Medals and achievements.
#include <gtest/gtest.h>

#include <QDir>

#include "practica/historial.h"
#include "soporte/fixtures.h"
#include "zona.h"

namespace {

// The defaults describe an attempt that counts for medals, so each case names just what it varies.
// The fixed date puts attempts on one day until a test changes `fecha`.
Intento intento(const char* cancion, int total, int dificultad = 1, Modo modo = Modo::solo,
                double tempo = 1.0) {
    Intento i;
    i.cancion = cancion;
    i.total = total;
    i.dificultad = dificultad;
    i.modo = modo;
    i.tempo = tempo;
    i.fecha = desdeLocal(2026, 5, 1, 12);
    return i;
}

class Logros : public ::testing::Test {
  protected:
    // The table tests call this again for each case: an achievement stays once earned, so a shared
    // Historial would carry it into the next case.
    void SetUp() override {
        h = std::make_unique<Historial>(
            QDir(QString::fromStdString(velisto::prueba::carpetaTemporal("logros")))
                .filePath("historial.json"));
        // The lambda reads `reloj` at call time, so assigning the member inside a test moves the
        // clock of the existing Historial.
        h->fijarReloj([this] { return reloj; });
    }
    // Ids of the achievements newly earned by adding `i`.
    std::vector<QString> anadir(Intento i, const std::optional<PerfilVoz>& perfil = std::nullopt) {
        std::vector<QString> ids;
        for (const Logro& l : h->anadir(std::move(i), perfil)) ids.push_back(l.id);
        return ids;
    }
    bool ganado(const char* id) const { return h->logros().find(id) != h->logros().end(); }

    std::unique_ptr<Historial> h;
    Instante reloj = desdeLocal(2026, 6, 1, 10);
};

PerfilVoz perfil(double grave, double agudo) {
    return PerfilVoz{grave, agudo, QDateTime::currentDateTime()};
}

}  // namespace

// A medal needs solo mode, a tempo of at least 0.95 and 3500, 5000 or 6500 points, limits
// included. Difficulty 0 stops at bronze: 7000 points there give bronze, but gold at difficulty 1.
TEST(Medallas, UmbralesDificultadYModo) {
    struct Caso {
        int total, dificultad;
        Modo modo;
        double tempo;
        Medalla esperada;
    };
    for (const Caso& c : {
             Caso{3499, 1, Modo::solo, 1, Medalla::ninguna},
             Caso{3500, 1, Modo::solo, 1, Medalla::bronce},
             Caso{4999, 2, Modo::solo, 1, Medalla::bronce},
             Caso{5000, 1, Modo::solo, 1, Medalla::plata},
             Caso{6499, 1, Modo::solo, 1, Medalla::plata},
             Caso{6500, 1, Modo::solo, 1, Medalla::oro},
             Caso{10000, 2, Modo::solo, 1.5, Medalla::oro},
             Caso{7000, 0, Modo::solo, 1, Medalla::bronce},
             Caso{3400, 0, Modo::solo, 1, Medalla::ninguna},
             Caso{7000, 1, Modo::solo, 0.94, Medalla::ninguna},
             Caso{7000, 1, Modo::solo, 0.95, Medalla::oro},
             Caso{7000, 1, Modo::duo, 1, Medalla::ninguna},
             Caso{7000, 1, Modo::duelo, 1, Medalla::ninguna},
         }) {
        EXPECT_EQ(medallaDe(intento("a", c.total, c.dificultad, c.modo, c.tempo)), c.esperada)
            << c.total << " " << c.dificultad << " " << c.tempo;
    }
}

TEST(Medallas, NombresFijosEnTodosLosIdiomas) {
    for (const char* idioma : {"es", "en", "de"}) {
        l10n::ponerIdioma(QString(idioma));
        EXPECT_EQ(nombreMedalla(Medalla::oro), "oro");
        EXPECT_EQ(nombreMedalla(Medalla::plata), "plata");
        EXPECT_EQ(nombreMedalla(Medalla::bronce), "bronce");
    }
    l10n::ponerIdioma(QString("en"));
    EXPECT_EQ(nombreMedalla(Medalla::ninguna), "no medal");
    // The language is shared state that outlives the test, so it goes back to Spanish; the
    // catalogue test expects Spanish texts without setting it first.
    l10n::ponerIdioma(QString("es"));
    EXPECT_EQ(nombreMedalla(Medalla::ninguna), "sin medalla");
}

TEST(CatalogoLogros, QuinceEnOrdenYEnElIdiomaActual) {
    // The texts are built in the language current at the call, so `c` stays Spanish and the
    // English title below needs a second call.
    const std::vector<Logro> c = kLogros();
    std::vector<QString> ids;
    for (const Logro& l : c) ids.push_back(l.id);
    EXPECT_EQ(ids, (std::vector<QString>{"primera", "repertorio", "bronce", "plata", "oro",
                                         "experto", "perfecta", "mejora", "racha3", "racha7",
                                         "practica", "duo", "duelo", "voz", "octavas"}));
    EXPECT_EQ(c[2].descripcion, "Consigue 3500 puntos en una canción.");
    EXPECT_EQ(c[5].descripcion, "Consigue 5000 puntos en experto.");
    l10n::ponerIdioma(QString("en"));
    EXPECT_EQ(kLogros()[0].titulo, "First song");
    l10n::ponerIdioma(QString("es"));
}

TEST_F(Logros, ElPrimerIntentoGanaPrimeraYLoYaCumplido) {
    // One attempt can earn several achievements, returned in catalogue order. 100 points bring no
    // medal, and the range 70 - 40 = 30 passes the 23.5 that `octavas` needs.
    EXPECT_EQ(anadir(intento("a", 100), perfil(40, 70)),
              (std::vector<QString>{"primera", "voz", "octavas"}));
    EXPECT_EQ(h->logros().at("primera"), reloj);
    // Earned once, never stamped again.
    reloj = desdeLocal(2026, 7, 1);
    EXPECT_TRUE(anadir(intento("a", 200), perfil(40, 70)).empty());
    EXPECT_EQ(h->logros().at("voz"), desdeLocal(2026, 6, 1, 10));
}

// The gain must reach 1000 points over the first counted attempt at the same song: from 3000, 3999
// falls one short. Tempo 0.9 does not count, so in the third case the base is 3500 and 4400 gains
// just 900. A duo score does not count either.
TEST_F(Logros, MejoraSobreElPrimerIntentoContado) {
    struct Caso {
        std::vector<Intento> intentos;
        bool gana;
    };
    const std::vector<Caso> casos = {
        {{intento("a", 3000), intento("a", 3999)}, false},
        {{intento("a", 3000), intento("a", 4000)}, true},
        {{intento("a", 3000, 1, Modo::solo, 0.9), intento("a", 3500), intento("a", 4400)}, false},
        {{intento("a", 3000, 1, Modo::solo, 0.9), intento("a", 3500), intento("a", 4500)}, true},
        {{intento("a", 3000), intento("b", 4000)}, false},
        {{intento("a", 3000), intento("a", 9000, 1, Modo::duo)}, false},
    };
    for (size_t n = 0; n < casos.size(); ++n) {
        SetUp();
        for (const Intento& i : casos[n].intentos) anadir(i);
        EXPECT_EQ(ganado("mejora"), casos[n].gana) << "caso " << n;
    }
}

TEST_F(Logros, UmbralesDeCadaLogro) {
    struct Caso {
        const char* id;
        std::vector<Intento> intentos;
        std::optional<PerfilVoz> perfil;
        bool gana;
    };
    // A single 5 is enough for `perfecta` even beside a 1, while two 4s are not.
    Intento cinco = intento("a", 10);
    cinco.estrellas = {1, 5};
    Intento cuatro = intento("a", 10);
    cuatro.estrellas = {4, 4};
    std::vector<Intento> nueve, diez;
    // Songs "0" to "8" go to `nueve` and "9" to `diez`, which then gets the nine in front. Duels
    // with 0 points still count for `repertorio`.
    for (int i = 0; i < 10; ++i) {
        (i < 9 ? nueve : diez).push_back(intento(std::to_string(i).c_str(), 0, 1, Modo::duelo));
    }
    diez.insert(diez.begin(), nueve.begin(), nueve.end());
    // The medal rules carry over: 7000 points at difficulty 0 earn `bronce` but not `oro`.
    // `experto` needs 5000 at difficulty 2, and tempo 0.9 spoils it. For `octavas`, 63.4 - 40 =
    // 23.4 falls short and 63.5 - 40 = 23.5 is enough.
    const std::vector<Caso> casos = {
        {"experto", {intento("a", 4999, 2)}, std::nullopt, false},
        {"experto", {intento("a", 5000, 2)}, std::nullopt, true},
        {"experto", {intento("a", 5000, 2, Modo::solo, 0.9)}, std::nullopt, false},
        {"experto", {intento("a", 9000, 1)}, std::nullopt, false},
        {"oro", {intento("a", 7000, 0)}, std::nullopt, false},
        {"bronce", {intento("a", 7000, 0)}, std::nullopt, true},
        {"plata", {intento("a", 9000, 1, Modo::duo)}, std::nullopt, false},
        {"perfecta", {cuatro}, std::nullopt, false},
        {"perfecta", {cinco}, std::nullopt, true},
        {"repertorio", nueve, std::nullopt, false},
        {"repertorio", diez, std::nullopt, true},
        {"duelo", {intento("a", 0, 1, Modo::duelo)}, std::nullopt, true},
        {"duo", {intento("a", 0, 1, Modo::duelo)}, std::nullopt, false},
        {"octavas", {intento("a", 0)}, perfil(40, 63.4), false},
        {"octavas", {intento("a", 0)}, perfil(40, 63.5), true},
        {"voz", {intento("a", 0)}, std::nullopt, false},
    };
    for (const Caso& c : casos) {
        SetUp();
        for (const Intento& i : c.intentos) anadir(i, c.perfil);
        EXPECT_EQ(ganado(c.id), c.gana) << c.id << " con " << c.intentos.size() << " intentos";
    }
}

TEST_F(Logros, RachasYPasadasDePractica) {
    for (int d = 1; d <= 7; ++d) {
        Intento i = intento("a", 0);
        // The streak has to count calendar days, as two evenings across the change are not 24
        // hours apart. At d = 7 the day is 32 March, which must roll over to 1 April. The clock
        // stays in June, so `fecha` decides.
        i.fecha = desdeLocal(2026, 3, 25 + d, 21);  // across the change to summer time
        const auto nuevos = anadir(i);
        EXPECT_EQ(ganado("racha3"), d >= 3) << d;
        EXPECT_EQ(ganado("racha7"), d >= 7) << d;
    }
    for (int n = 1; n <= 20; ++n) {
        // Passes are counted apart from attempts: the seven above add nothing, so the 20th pass,
        // and none before it, brings `practica`.
        const auto nuevos = h->anotarPractica(std::nullopt);
        EXPECT_EQ(nuevos.size(), n == 20 ? 1u : 0u) << n;
    }
    EXPECT_EQ(h->pasadasPractica(), 20);
    EXPECT_TRUE(ganado("practica"));
}

TEST_F(Logros, UnLogroGanadoNoSePierde) {
    anadir(intento("a", 0), perfil(40, 70));
    // The profile is gone and the condition fails now; the stamp stays.
    anadir(intento("a", 0), std::nullopt);
    EXPECT_TRUE(ganado("voz"));
    EXPECT_TRUE(ganado("octavas"));
}
