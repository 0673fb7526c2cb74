// Points of a right answer, the scoreboard's turns and ranking, and the two
// forms of a lyrics word.
#include "juegos/marcador.h"

#include <gtest/gtest.h>

#include <chrono>

#include "juegos/palabras_juego.h"

using std::chrono::microseconds;

// Checks the score of a right answer against its time, the Marcador that shares answers out among
// the players, and the helpers that turn a lyrics word into its compared form, its visible form
// and a line label. The scoreboard tests depend on call order: each responder credits the current
// player and then passes the turn on.
TEST(PuntosAcierto, CaenDe150A100EnDiezSegundosConLosMilisegundosTruncados) {
    const struct {
        long long us;
        int puntos;
    } casos[] = {
        {0, 150},
        {5'000'000, 125},
        {4'321'000, 128},
        {9'900'000, 101},
        {9'901'000, 100},
        {10'000'000, 100},
        {12'000'000, 100},
        // 9900.999 ms counts as 9900 ms: R = 0.5 rounds up to 1.
        {9'900'999, 101},
        // Halves round away from zero: 2500 ms gives R = 37.5.
        {2'500'000, 138},
    };
    // The table fits 100 + R, where R is 50 * (10000 - ms) / 10000, rounded and never below 0:
    // 4321 ms gives 28.395, so 128.
    for (const auto& c : casos)
        EXPECT_EQ(puntosAcierto(microseconds(c.us)), c.puntos) << c.us << " us";
}

TEST(Marcador, LosJugadoresContestanPorTurnoYLaClasificacionEsEstable) {
    Marcador m({"Ana", "Beto", "Caro"});
    EXPECT_EQ(m.turno(), 0);
    // Answers 1, 4 and 7 are Ana's; 3 and 6 Caro's.
    const bool aciertos[] = {true, false, false, false, false, true, false};
    std::vector<int> quien;
    for (bool a : aciertos) {
        // Read before responder, which moves the turn on; read afterwards, the list would start
        // with 1.
        quien.push_back(m.jugadorActual());
        m.responder(a, microseconds(12'000'000));  // 100 points each
    }
    EXPECT_EQ(quien, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    // The turn counts answers and doesn't wrap: 7 stands for player 7 mod 3 = 1, Beto.
    EXPECT_EQ(m.turno(), 7);
    EXPECT_EQ(m.puntos(), (std::vector<int>{100, 0, 100}));
    m.responder(false, microseconds(0));         // Beto, wrong: nothing
    m.responder(true, microseconds(8'000'000));  // Caro: 110
    EXPECT_EQ(m.puntos(), (std::vector<int>{100, 0, 210}));

    Marcador empate({"Ana", "Beto", "Caro"});
    empate.responder(true, microseconds(8'000'000));
    empate.responder(false, microseconds(0));
    empate.responder(true, microseconds(8'000'000));
    // Ana and Caro tie at 110 and keep their seating order; Beto is listed even with 0 points.
    const auto c = empate.clasificacion();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], std::make_pair(QString("Ana"), 110));
    EXPECT_EQ(c[1], std::make_pair(QString("Caro"), 110));
    EXPECT_EQ(c[2], std::make_pair(QString("Beto"), 0));
}

TEST(PalabrasJuego, FormaNormalYFormaVisible) {
    const struct {
        const char* palabra;
        const char* normal;
        const char* visible;
    } casos[] = {
        {"¿Dónde", "dónde", "Dónde"},
        {"(amor)", "amor", "amor"},
        {"l'amour,", "lamour", "l'amour"},
        {"«¡Ven!»", "ven", "Ven"},
        {"medio-día…", "mediodía", "medio-día"},
        {"[coro]", "coro", "[coro]"},
        {"\"Hola\";", "hola", "Hola"},
        {" Sí: ", "sí", " Sí "},
        {"ÉL.", "él", "ÉL"},
    };
    for (const auto& c : casos) {
        // The compared form drops inner apostrophes and hyphens but keeps accents; the visible
        // form keeps both, and square brackets too.
        const QString p = QString::fromUtf8(c.palabra);
        EXPECT_EQ(normalizar(p), QString::fromUtf8(c.normal)) << c.palabra;
        EXPECT_EQ(formaVisible(p), QString::fromUtf8(c.visible)) << c.palabra;
    }
}

TEST(PalabrasJuego, LaEtiquetaDeUnaLineaDistingueCadaInicio) {
    EXPECT_EQ(etiquetaLinea("a", 4.7), "a@4.7");
    EXPECT_EQ(etiquetaLinea("a", 12.0), "a@12");
    EXPECT_EQ(etiquetaLinea("a", 0.1 + 0.2), "a@0.30000000000000004");
    // Starts that a fixed number of digits would merge.
    EXPECT_NE(etiquetaLinea("a", 5.1234567), etiquetaLinea("a", 5.12345671));
    EXPECT_EQ(longitudPalabra(QString::fromUtf8("coração")), 7);
    // The emoji takes two UTF-16 units, so QString::size would say 4; the length counts code
    // points.
    EXPECT_EQ(longitudPalabra(QString::fromUtf8("a😀b")), 3);
}
