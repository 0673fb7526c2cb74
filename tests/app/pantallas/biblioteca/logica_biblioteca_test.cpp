// The library screen's rules without widgets: layout, columns, search,
// featured song, menu, the new-song title rule and answer, the language
// question's preselection, and songs left out for a broken manifest.
#include "arnes_biblioteca.h"
#include "pantallas/biblioteca/dialogo_nueva.h"
#include "pantallas/biblioteca/modelo_biblioteca.h"
#include "pantallas/biblioteca/pregunta_idioma.h"
#include "paquete/cancion.h"
#include "soporte/archivos_qt.h"

namespace {

using velisto::prueba::escribirBytes;

using arnes::Prueba;

// Checks the library's rules as plain functions first and then in models built over a real library
// with stored attempts. The first group passes values straight to static functions, with en()
// making attempts that carry only a song and a date; tests that compare translated texts set
// Spanish beforehand. The second group imports songs and stores attempts before it builds a model,
// because a model works on the songs and history it is given at that moment. Its filtered list and
// featured song are indexes into todas(), so the expected numbers depend on the library's order by
// title.
Intento en(const char* cancion, Instante fecha) {
    Intento i;
    i.cancion = QString::fromLatin1(cancion);
    i.fecha = fecha;
    return i;
}

}  // namespace

TEST(ReglasBiblioteca, PuntoDeCorteYColumnas) {
    // The breakpoint belongs to the wide layout: 900 is already wide.
    EXPECT_FALSE(ModeloBiblioteca::esAmplio(899));
    EXPECT_TRUE(ModeloBiblioteca::esAmplio(900));
    // Width over 454 rounded up, at least one.
    const std::pair<int, int> casos[] = {{0, 1},   {300, 1}, {454, 1}, {455, 2},
                                         {908, 2}, {909, 3}, {991, 3}, {2000, 5}};
    // 908 is exactly twice 454 and gives 2 columns; one pixel more gives 3. A width of 0 would
    // round to no columns and is raised to 1.
    for (auto [ancho, columnas] : casos)
        EXPECT_EQ(ModeloBiblioteca::columnas(ancho), columnas) << ancho;
}

TEST(ReglasBiblioteca, BusquedaSobreTituloYArtista) {
    // The text searched is title, blank and artist in lower case, here "julia ana belén". The
    // search is lower-cased too and must appear in it as one piece.
    const std::optional<QString> artista = QStringLiteral("Ana Belén");
    struct Caso {
        const char* busqueda;
        bool coincide;
    } casos[] = {
        {"", true},
        {"lia a", true},  // spans the title's end, the blank, the artist
        {"ANA", true},
        {"BELÉN", true},  // full Unicode lower-casing
        {" ", true},
        {"luz", false},
        {"julia  ana", false},  // the blank is not trimmed nor collapsed
    };
    // fromUtf8 keeps the "É" of "BELÉN" as one character; read as Latin-1 it would become two and
    // never match.
    for (const Caso& c : casos)
        EXPECT_EQ(ModeloBiblioteca::coincide(QStringLiteral("Julia"), artista,
                                             QString::fromUtf8(c.busqueda)),
                  c.coincide)
            << c.busqueda;
    // Without an artist the text is the title and one blank.
    EXPECT_TRUE(ModeloBiblioteca::coincide(QStringLiteral("Julia"), std::nullopt, "julia "));
    // The text is "julia " and ends at the blank, so nothing is left to match the "a".
    EXPECT_FALSE(ModeloBiblioteca::coincide(QStringLiteral("Julia"), std::nullopt, "julia a"));
}

TEST(ReglasBiblioteca, UltimoIntentoGanaElPosteriorEnEmpate) {
    const Instante t1 = desdeLocal(2026, 3, 1, 10);
    const Instante t2 = desdeLocal(2026, 3, 2, 10);
    EXPECT_EQ(ModeloBiblioteca::idUltimoIntento({}), std::nullopt);
    EXPECT_EQ(ModeloBiblioteca::idUltimoIntento({en("a", t2), en("b", t1)}), "a");
    // The newest is in the middle, so neither taking the first nor taking the last would pass.
    EXPECT_EQ(ModeloBiblioteca::idUltimoIntento({en("a", t1), en("b", t2), en("c", t1)}), "b");
    // Equal dates: the later one in history order.
    EXPECT_EQ(ModeloBiblioteca::idUltimoIntento({en("a", t2), en("b", t2)}), "b");
}

TEST(ReglasBiblioteca, LineaDatosMenuYRacha) {
    l10n::ponerIdioma(QString("es"));
    // Seconds are cut, not rounded: 65.7 gives 1:05 and not 1:06. Without an artist the separator
    // goes too.
    EXPECT_EQ(ModeloBiblioteca::lineaDatos(std::nullopt, 65.7, " · "), "1:05");
    EXPECT_EQ(ModeloBiblioteca::lineaDatos(QStringLiteral("Sol"), 200, "  ·  "), "Sol  ·  3:20");

    // Compares entries by their fixed values, which do not change with the language as the labels
    // do.
    auto valores = [](const std::vector<EntradaMenu>& m) {
        QStringList v;
        for (const auto& e : m) v << e.valor;
        return v;
    };
    EXPECT_EQ(valores(ModeloBiblioteca::menu(FuncionesEdicion::pro)),
              QStringList({"datos", "letra", "borrar"}));
    EXPECT_EQ(valores(ModeloBiblioteca::menu(FuncionesEdicion::party)),
              QStringList({"datos", "borrar"}));
    // With false as second argument even the pro edition loses "letra"; the entry needs both the
    // edition and that argument.
    EXPECT_EQ(valores(ModeloBiblioteca::menu(FuncionesEdicion::pro, false)),
              QStringList({"datos", "borrar"}));
    EXPECT_EQ(ModeloBiblioteca::menu(FuncionesEdicion::pro)[0].etiqueta,
              "Editar título e intérprete");

    // The fill is the streak over 7, held between 0 and 1: 12 days fill it and a negative count
    // leaves it empty. 3/7 has no exact binary form, hence the comparison with tolerance for that
    // case alone.
    EXPECT_EQ(ModeloBiblioteca::rellenoRacha(0), 0.0);
    EXPECT_DOUBLE_EQ(ModeloBiblioteca::rellenoRacha(3), 3 / 7.0);
    EXPECT_EQ(ModeloBiblioteca::rellenoRacha(12), 1.0);
    EXPECT_EQ(ModeloBiblioteca::rellenoRacha(-2), 0.0);
}

// The name starts after the last slash or backslash, loses its last extension and then one leading
// number followed by a hyphen, with the blanks around it. "01-02.wav" becomes "01-02" and then
// "02": the second number is not removed. A path ending in a separator has no name and gives an
// empty title.
TEST(ReglasBiblioteca, TituloPropuesto) {
    const std::pair<const char*, const char*> casos[] = {
        {"C:\\Users\\ana\\Música\\07 - Bésame.mp3", "Bésame"},
        {"/home/ana/01-02.wav", "02"},
        {"Canción.en.vivo.mp3", "Canción.en.vivo"},
        {".mp3", ""},
        {"sin extension", "sin extension"},
        {"12 -Tema", "Tema"},
        {"12 Tema.flac", "12 Tema"},  // no hyphen: not a track number
        {"a/b\\c/3  -  Mar.OGG", "Mar"},
        {"carpeta/", ""},
    };
    for (auto [nombre, titulo] : casos)
        EXPECT_EQ(DialogoNueva::tituloPropuesto(QString::fromUtf8(nombre)),
                  QString::fromUtf8(titulo))
            << nombre;
}

TEST(ReglasBiblioteca, RespuestaDeLaNuevaCancion) {
    l10n::ponerIdioma(QString("es"));
    EXPECT_EQ(DialogoNueva::resultado("  Luz ", "  Ana ", QString("en")),
              (ResultadoNueva{"Luz", QString("Ana"), QString("en")}));
    // Blank fields differ: a song needs a title, so it gets the substitute, while the artist
    // becomes nullopt.
    EXPECT_EQ(DialogoNueva::resultado("   ", "   ", std::nullopt),
              (ResultadoNueva{"Sin título", std::nullopt, std::nullopt}));
}

TEST(ReglasBiblioteca, PreseleccionDelIdioma) {
    l10n::ponerIdioma(QString("es"));
    EXPECT_EQ(PreguntaIdioma::preseleccion("fr"), "fr");
    EXPECT_EQ(PreguntaIdioma::preseleccion("eu"), "eu");
    // A code that is not in the list, or none at all, falls back to "es", so the question always
    // opens with a valid choice.
    EXPECT_EQ(PreguntaIdioma::preseleccion("ja"), "es");
    EXPECT_EQ(PreguntaIdioma::preseleccion(""), "es");
    EXPECT_EQ(PreguntaIdioma::nombre("fr"), "Francés");
    // A language without a name of its own shows its code.
    EXPECT_EQ(PreguntaIdioma::nombre("ja"), "ja");
}

using ModeloConBiblioteca = Prueba;

TEST_F(ModeloConBiblioteca, FiltroDestacadaMejorYMedalla) {
    importar("luna", "Luna", "Ana");
    importar("brisa", "Brisa");
    importar("cielo", "Cielo", "Luis");
    intento("cielo", 7000, desdeLocal(2026, 1, 2, 12));
    // The newest attempt of all, which makes "luna" the featured song although "cielo" has the
    // higher score.
    intento("luna", 4000, desdeLocal(2026, 1, 3, 12));
    intento("luna", 5200, desdeLocal(2026, 1, 1, 12), Modo::duo);         // not counted
    intento("brisa", 9000, desdeLocal(2025, 6, 1, 12), Modo::duelo);      // not counted
    intento("brisa", 9500, desdeLocal(2025, 6, 2, 12), Modo::solo, 0.9);  // too slow to count
    {
        ModeloBiblioteca m(entorno->canciones(), &entorno->historial(), "");
        ASSERT_EQ(m.todas().size(), 3u);
        EXPECT_EQ(m.todas()[0].titulo, "Brisa");  // library order: lower-cased title
        // Indexes into todas(), not ids: 0 is "Brisa", 1 "Cielo" and 2 "Luna".
        EXPECT_EQ(m.filtradas(), (std::vector<int>{0, 1, 2}));
        ASSERT_TRUE(m.destacada());
        EXPECT_EQ(m.todas()[*m.destacada()].id, "luna");
        const FichaCancion& luna = m.todas()[2];
        // The duo attempt scored 5200 but does not count, so the solo 4000 stays the best and
        // decides the medal.
        EXPECT_EQ(luna.mejor, 4000);
        EXPECT_EQ(luna.medalla, Medalla::bronce);
        EXPECT_EQ(m.todas()[1].medalla, Medalla::oro);
        // Only duel and slowed-down attempts: no best score, no medal.
        EXPECT_EQ(m.todas()[0].mejor, std::nullopt);
        EXPECT_EQ(m.todas()[0].medalla, Medalla::ninguna);
        // Three days in a row in January have attempts. The first of them holds only the duo, so
        // an attempt that gives no best score still counts for the streak; without it the result
        // would be 2.
        EXPECT_EQ(m.racha(), 3);
    }
    {
        // Any search text, a blank included, hides the featured song.
        ModeloBiblioteca m(entorno->canciones(), &entorno->historial(), " ");
        EXPECT_EQ(m.destacada(), std::nullopt);
        // Each text has a blank between title and artist, so this search matches all three songs;
        // the featured one is hidden because there is a search, not because it failed to match.
        EXPECT_EQ(m.filtradas().size(), 3u);
        ModeloBiblioteca l(entorno->canciones(), &entorno->historial(), "luis");
        // Found by its artist: index 1 is "Cielo", by Luis. The search narrows only filtradas();
        // todas() keeps its three songs.
        EXPECT_EQ(l.filtradas(), (std::vector<int>{1}));
        EXPECT_EQ(l.todas().size(), 3u);

        // A search made from another model reads nothing: it shares the
        // songs, and an empty search brings the featured song back.
        const ModeloBiblioteca sinBusqueda(l, "");
        // The same address, not just equal content: the songs are shared between the two models
        // and not copied.
        EXPECT_EQ(&sinBusqueda.todas(), &l.todas());
        EXPECT_EQ(sinBusqueda.filtradas(), (std::vector<int>{0, 1, 2}));
        ASSERT_TRUE(sinBusqueda.destacada());
        EXPECT_EQ(sinBusqueda.todas()[*sinBusqueda.destacada()].id, "luna");
        EXPECT_EQ(sinBusqueda.racha(), 3);
        const ModeloBiblioteca ana(sinBusqueda, "ANA");
        EXPECT_EQ(ana.filtradas(), (std::vector<int>{2}));
        EXPECT_EQ(ana.destacada(), std::nullopt);
    }
    {
        // The newest attempt's song was deleted: no featured song, even
        // though older attempts belong to songs that exist.
        intento("borrada", 100, desdeLocal(2026, 2, 1, 12));
        // Built after the attempt is stored. That attempt is now the newest and its song is in no
        // folder, so the rule finds an id but no song and does not try the next attempt.
        ModeloBiblioteca m(entorno->canciones(), &entorno->historial(), "");
        EXPECT_EQ(m.destacada(), std::nullopt);
    }
}

TEST_F(ModeloConBiblioteca, ManifiestoSinTituloODuracionUtilQuedaFuera) {
    const Cancion buena = importar("luna", "Luna");
    const QString canciones = entorno->biblioteca().carpetaCanciones();
    // Copies of the song with a broken manifest each.
    const char* rotos[] = {
        R"({"formato":"velisto-paquete","version_formato":1,"id":"x1","titulo":"Sin duración"})",
        R"({"formato":"velisto-paquete","version_formato":1,"id":"x2","titulo":"Mala","duracion_s":"3:00"})",
        R"({"formato":"velisto-paquete","version_formato":1,"id":"x3","titulo":7,"duracion_s":10})",
        R"({"formato":"velisto-paquete","version_formato":1,"titulo":"Sin id","duracion_s":10})",
        R"({"formato":"velisto-paquete","version_formato":1,"id":"x5","titulo":"Artista","artista":5,"duracion_s":10})",
    };
    int n = 0;
    for (const char* manifest : rotos) {
        const QString carpeta = canciones + "/roto" + QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(carpeta));
        // Written straight into the songs folder, without going through the import, so that the
        // broken manifests are met when the library is read.
        escribirBytes(carpeta + "/manifest.json", manifest);
    }
    ModeloBiblioteca m(entorno->canciones(), &entorno->historial(), "");
    // Only the valid song remains: five bad folders neither stop the reading nor leave half-filled
    // entries.
    ASSERT_EQ(m.todas().size(), 1u);
    EXPECT_EQ(m.todas()[0].id, "luna");
}
