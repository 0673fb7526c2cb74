// The lyrics view's content for a position, and the duet split.
#include <gtest/gtest.h>

#include <QImage>

#include "comun/escena.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/reparto.h"
#include "pantallas/cantar/vista_letra.h"
#include "soporte/app_qt.h"

namespace {

using velisto::prueba::appQt;

// Each word lasts 0.4 s and the next starts 0.5 s after it, whatever `fin` is: four words from 10
// start at 10, 10.5, 11 and 11.5, and the last ends at 11.9. Nothing ties `fin` to the words, so a
// longer text could run past it.
Linea linea(double inicio, double fin, const QString& texto) {
    Linea l;
    l.inicio = inicio;
    l.fin = fin;
    l.texto = texto;
    double t = inicio;
    for (const QString& w : texto.split(' ')) {
        l.palabras.push_back(Palabra{t, t + 0.4, w, {}});
        t += 0.5;
    }
    return l;
}

// Five lines, 10 s apart, each 2 s long.
Letra letra() {
    Letra l;
    for (int i = 0; i < 5; ++i)
        l.lineas.push_back(
            linea(10 + 10 * i, 12 + 10 * i, QStringLiteral("uno dos tres %1").arg(i)));
    return l;
}

// Only the names are set, which is all the duo tests of the view need; PorcentajesPorCantante
// fills in the phrases and their lines itself.
Reparto reparto() {
    return Reparto{{QStringLiteral("Ana"), QStringLiteral("Bea")}, {}, {}};
}

TEST(VistaLetra, LaLineaActualHastaFinMasTresDecimas) {
    const Letra l = letra();
    EXPECT_EQ(VistaLetra::lineaActual(l, 0), 0);
    EXPECT_EQ(VistaLetra::lineaActual(l, 12.29), 0);
    EXPECT_EQ(VistaLetra::lineaActual(l, 12.3), 1);
    EXPECT_EQ(VistaLetra::lineaActual(l, 52.29), 4);
    EXPECT_EQ(VistaLetra::lineaActual(l, 52.3), -1);
    const auto c = VistaLetra::contenido(l, 60, nullptr, {});
    EXPECT_EQ(c.linea, -1);
    EXPECT_TRUE(c.palabras.empty());
    EXPECT_FALSE(c.siguiente);
}

// The count is the line's start less the position, rounded up: 10 - 5.99 = 4.01 shows 5, while 10
// - 3.0 = 7 stays 7. Exactly 4 s left is not yet a wait.
TEST(VistaLetra, EsperaMasDeCuatroSegundosRedondeandoArriba) {
    const Letra l = letra();
    struct Caso {
        double pos;
        std::optional<QString> espera;
    } casos[] = {
        {6.0, std::nullopt},  // 4.0 s ahead: the words
        {5.99, QStringLiteral("· · ·  5 s")},
        {3.8, QStringLiteral("· · ·  7 s")},  // 6.2 s left
        {3.0, QStringLiteral("· · ·  7 s")},
    };
    for (const auto& c : casos) {
        const auto v = VistaLetra::contenido(l, c.pos, nullptr, {});
        EXPECT_EQ(v.linea, 0);
        EXPECT_EQ(v.espera, c.espera) << c.pos;
        // The words and the countdown exclude each other: a wait leaves the word list empty.
        EXPECT_EQ(v.palabras.empty(), c.espera.has_value()) << c.pos;
    }
}

TEST(VistaLetra, UnaPalabraSeEnciendeAlLlegarSuInicio) {
    const Letra l = letra();
    // Words of line 0 start at 10.0, 10.5, 11.0, 11.5.
    const auto v = VistaLetra::contenido(l, 10.5, nullptr, {});
    ASSERT_EQ(v.palabras.size(), 4u);
    // Word 0 ended at 10.4 and is still lit at 10.5, so a word does not go out at its end; word 1
    // is lit at the very instant it starts.
    EXPECT_TRUE(v.palabras[0].second);
    EXPECT_TRUE(v.palabras[1].second);
    EXPECT_FALSE(v.palabras[2].second);
    EXPECT_EQ(v.cantante, 0);
    EXPECT_FALSE(v.canta);
    EXPECT_EQ(v.siguiente, QStringLiteral("uno dos tres 1"));
}

TEST(VistaLetra, EnDuoLasLineasSeAlternanConSuPrefijo) {
    const Letra l = letra();
    const Reparto r = reparto();
    const auto& t = l10n::tr();
    for (int i = 0; i < 5; ++i) {
        // The position is the start of line i, long after line i - 1 gave way, so the index must
        // follow i exactly.
        const auto v = VistaLetra::contenido(l, 10 + 10 * i, &r, {});
        ASSERT_EQ(v.linea, i);
        const int cantante = i % 2;
        EXPECT_EQ(v.cantante, cantante) << i;
        EXPECT_EQ(v.canta, t.canta(r.nombres[cantante])) << i;
        if (i < 4)
            EXPECT_EQ(v.siguiente, r.nombres[1 - cantante] + ": " +
                                       QStringLiteral("uno dos tres %1").arg(i + 1));
        else
            EXPECT_FALSE(v.siguiente);
    }
}

TEST(VistaLetra, LasLineasExtraDeLaFuente) {
    const Letra l = letra();
    const auto v = VistaLetra::contenido(
        l, 20, nullptr, [](int i) { return QStringList{QStringLiteral("trad %1").arg(i)}; });
    EXPECT_EQ(v.extras, QStringList{QStringLiteral("trad 1")});
}

TEST(VistaLetra, PintaLasPalabrasEncendidasEnElColorDeSuCantante) {
    appQt();
    VistaLetra v;
    v.resize(900, 150);
    v.ponerLetra(letra());
    QImage img(900, 150, QImage::Format_ARGB32_Premultiplied);
    // Every count repaints from black, because the image is shared and text of an earlier position
    // would otherwise be counted too. A pixel matches when each channel is within 30.
    auto cuenta = [&](QRgb c) {
        img.fill(Qt::black);
        v.render(&img);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                if (std::abs(qRed(p) - qRed(c)) < 30 && std::abs(qGreen(p) - qGreen(c)) < 30 &&
                    std::abs(qBlue(p) - qBlue(c)) < 30)
                    ++n;
            }
        return n;
    };
    // Line 1 in a duo is the second singer's: tertiary, not primary.
    v.poner(21.0, reparto());
    EXPECT_GT(cuenta(Escena::color::terciario), 50);
    EXPECT_EQ(cuenta(Escena::color::primario), 0);
    v.poner(11.0, reparto());
    EXPECT_GT(cuenta(Escena::color::primario), 50);
}

TEST(Reparto, PorcentajesPorCantante) {
    Reparto r = reparto();
    // Phrases 0..3; phrase 2 names line 1 (second singer); phrase 3 has no
    // line and goes by its own index (odd: second singer).
    r.frases = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    r.lineas = {0, 2, 1, std::nullopt};
    EXPECT_EQ(r.cantanteDeFrase(0), 0);
    EXPECT_EQ(r.cantanteDeFrase(1), 0);
    EXPECT_EQ(r.cantanteDeFrase(2), 1);
    EXPECT_EQ(r.cantanteDeFrase(3), 1);

    Resultado res;
    // The first start is 0.005 s off its phrase and still matches. Ana gets (0.8 + 0.9) / 2 = 85
    // and Bea (0.6 + 0.75) / 2 = 67.5.
    res.frases = {{1.005, 2, 0.8}, {3, 4, 0.9}, {5, 6, 0.6}, {7.0, 8, 0.75}};
    const auto p = r.porcentajes(res);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], std::make_pair(QStringLiteral("Ana"), 85));
    EXPECT_EQ(p[1], std::make_pair(QStringLiteral("Bea"), 68));  // 67.5 rounds up

    // Only the first singer's phrases scored: the second gets 0.
    res.frases = {{1, 2, 0.5}, {3, 4, 0.7}};
    EXPECT_EQ(r.porcentajes(res)[1].second, 0);
    EXPECT_EQ(r.porcentajes(res)[0].second, 60);

    // A result matching no phrase within 0.01 s counts for neither.
    res.frases = {{1.02, 2, 1.0}, {5.0, 6, 0.4}};
    const auto q = r.porcentajes(res);
    // 1.02 is 0.02 s away from phrase 0, so its perfect score is dropped instead of raising Ana's
    // figure.
    EXPECT_EQ(q[0].second, 0);
    EXPECT_EQ(q[1].second, 40);
}

}  // namespace
