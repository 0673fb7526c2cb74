// The live pitch guide, through its geometry and probes of the image it
// paints.
#include "pantallas/cantar/guia_tono.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "soporte/app_qt.h"

namespace {

using velisto::prueba::appQt;

NotaRef nota(double inicio, double fin, double midi, bool dorada = false, double conf = 1) {
    return NotaRef{inicio, fin, midi, conf, dorada};
}

Trama trama(double t, double midi, bool afinada, int n = -1) {
    return Trama{t, midi, true, afinada, n};
}

QImage pintar(GuiaTono& g, int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    g.pintar(p, QRectF(0, 0, w, h));
    return img;
}

// Pixels of column `x` whose colour is near `c`.
int alturaDe(const QImage& img, int x, QRgb c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb v = img.pixel(x, y);
        if (std::abs(qRed(v) - qRed(c)) < 40 && std::abs(qGreen(v) - qGreen(c)) < 40 &&
            std::abs(qBlue(v) - qBlue(c)) < 40)
            ++n;
    }
    return n;
}

bool cerca(QRgb v, QRgb c, int tol = 40) {
    return std::abs(qRed(v) - qRed(c)) < tol && std::abs(qGreen(v) - qGreen(c)) < tol &&
           std::abs(qBlue(v) - qBlue(c)) < tol;
}

TEST(GuiaTono, LaLineaDeAhoraEstaAUnCuartoDelAncho) {
    appQt();
    GuiaTono g;
    g.poner({}, 30.0, 0);
    const auto geo = g.geometria(QSizeF(800, 400));
    EXPECT_DOUBLE_EQ(geo.x(30.0), 200.0);
    EXPECT_DOUBLE_EQ(geo.x(28.0), 0.0);
    EXPECT_DOUBLE_EQ(geo.x(36.0), 800.0);
    const QImage img = pintar(g, 800, 400);
    // Opaque white in the middle of the line, only glow a little aside,
    // faded at the top.
    EXPECT_GT(qRed(img.pixel(200, 200)), 240);
    EXPECT_LT(qRed(img.pixel(215, 200)), 120);
    EXPECT_LT(qRed(img.pixel(200, 1)), qRed(img.pixel(200, 200)) - 100);
}

TEST(GuiaTono, LasFilasQuedanEntre4Y18Pixeles) {
    appQt();
    GuiaTono g;
    // Range 57..64: 7 semitones.
    g.ponerNotas({nota(0, 3, 60), nota(3, 6, 61)});
    g.poner({}, 1.0, 0);
    struct Caso {
        int alto;
        double fila;
    } casos[] = {{14, 4}, {70, 10}, {700, 18}};
    for (const auto& c : casos) {
        EXPECT_DOUBLE_EQ(g.geometria(QSizeF(800, c.alto)).fila(), c.fila) << c.alto;
        // Measured on the painted bar of the note under way (violet).
        const QImage img = pintar(g, 800, c.alto);
        const int x = int(g.geometria(QSizeF(800, c.alto)).x(2.0));
        const int medida = alturaDe(img, x, 0xFF7A63EA);
        EXPECT_NEAR(medida, c.fila, 2.0) << c.alto;
    }
}

TEST(GuiaTono, SinNotasLaRejillaVaDe48A72) {
    appQt();
    GuiaTono g;
    g.poner({}, 5.0, 3);
    EXPECT_DOUBLE_EQ(g.minimo(), 48);
    EXPECT_DOUBLE_EQ(g.maximo(), 72);
    const QImage img = pintar(g, 800, 480);
    // 24 semitones on 480 pixels: the octave line of 60 at y 240 is
    // stronger than the semitone line of 61 at y 220.
    const int octava = qRed(img.pixel(600, 240));
    const int semitono = qRed(img.pixel(600, 220));
    EXPECT_GT(octava, semitono);
    EXPECT_GT(semitono, 0);
    EXPECT_EQ(qRed(img.pixel(600, 230)), 0);
}

TEST(GuiaTono, ElPlegadoDeOctavas) {
    const std::vector<NotaRef> notas = {nota(0, 1, 60)};
    struct Caso {
        double cantado;
        int esperada;
        double tono;
        double dibujado;
    } casos[] = {
        {72, 0, 0, 60},      // an octave above: on the note's row
        {48, 0, 0, 60},      // an octave below
        {66, 0, 0, 66},      // exactly 6 above: not moved
        {54, 0, 0, 54},      // exactly 6 below: not moved
        {67, 0, 0, 55},      // 7 above: one octave down
        {84.5, 0, 0, 60.5},  // two octaves
        {74, 0, 2, 62},      // the target moves with the key
        {72, -1, 0, 72},     // no expected note: own pitch
        {72, 5, 0, 72},      // a note index outside the list
    };
    for (const auto& c : casos) {
        const auto t = GuiaTono::tonoTrazo(trama(0, c.cantado, true, c.esperada), notas, c.tono);
        ASSERT_TRUE(t) << c.cantado;
        EXPECT_DOUBLE_EQ(*t, c.dibujado) << c.cantado;
    }
    EXPECT_FALSE(GuiaTono::tonoTrazo(Trama{0, 60, false, false, 0}, notas, 0));
    EXPECT_FALSE(GuiaTono::tonoTrazo(Trama{0, 0, true, true, 0}, notas, 0));
}

TEST(GuiaTono, UnaOctavaArribaSeDibujaEnLaFilaDeLaNota) {
    appQt();
    GuiaTono g;
    g.ponerNotas({nota(9, 10, 60), nota(20, 21, 66)});  // range 57..69
    // A frame at pos - 1 s sung an octave above note 0.
    std::vector<Trama> tramas = {trama(9.0, 72, true, 0)};
    g.poner(tramas, 10.0, 0);
    const QImage img = pintar(g, 800, 480);
    const auto geo = g.geometria(QSizeF(800, 480));
    const int x = int(geo.x(9.0));
    EXPECT_TRUE(cerca(img.pixel(x, int(geo.y(60))), 0xFF3EE6B5));
    EXPECT_FALSE(cerca(img.pixel(x, int(std::max(1.0, geo.y(72)))), 0xFF3EE6B5));
}

TEST(GuiaTono, UnTonoDeMasDosMueveBarrasRangoYObjetivo) {
    appQt();
    GuiaTono g;
    g.ponerNotas({nota(0, 20, 60), nota(20, 21, 66)});
    g.poner({}, 5.0, 0);
    EXPECT_DOUBLE_EQ(g.minimo(), 57);
    EXPECT_DOUBLE_EQ(g.maximo(), 69);
    g.poner({trama(4.0, 74, true, 0)}, 5.0, 2);
    EXPECT_DOUBLE_EQ(g.minimo(), 59);
    EXPECT_DOUBLE_EQ(g.maximo(), 71);
    const auto geo = g.geometria(QSizeF(800, 480));
    // The range moves with the key, so the bar stays on the same pixel row
    // (62 in 59..71 is where 60 was in 57..69): it moved up two rows.
    EXPECT_DOUBLE_EQ(geo.y(62), 360);
    const QImage img = pintar(g, 800, 480);
    EXPECT_TRUE(cerca(img.pixel(int(geo.x(7.0)), 360), 0xFF7A63EA, 50));
    // The frame sung at 74 folds to the shifted target 62, not to 60.
    EXPECT_TRUE(cerca(img.pixel(int(geo.x(4.0)), int(geo.y(62))), 0xFF3EE6B5));
}

TEST(GuiaTono, UnCambioDeAfinacionEmpiezaUnPuntoNoUnTramoMezclado) {
    appQt();
    GuiaTono g;
    g.ponerNotas({nota(0, 1, 48), nota(0, 1, 72)});  // range 45..75
    const auto geo = GuiaTono::Geometria{800, 600, 10.0, 45, 75};
    const double ya = geo.y(50), yb = geo.y(70);
    const int xm = int(geo.x(9.25)), ym = int((ya + yb) / 2);
    // Same flag: a segment passes through the midpoint.
    g.poner({trama(9.0, 50, true), trama(9.5, 70, true)}, 10.0, 0);
    EXPECT_TRUE(cerca(pintar(g, 800, 600).pixel(xm, ym), 0xFF3EE6B5));
    // The flag flips: two dots, nothing between them.
    g.poner({trama(9.0, 50, true), trama(9.5, 70, false)}, 10.0, 0);
    const QImage img = pintar(g, 800, 600);
    EXPECT_FALSE(cerca(img.pixel(xm, ym), 0xFF3EE6B5));
    EXPECT_FALSE(cerca(img.pixel(xm, ym), 0xFFFF4F7B));
    EXPECT_TRUE(cerca(img.pixel(int(geo.x(9.0)), int(ya)), 0xFF3EE6B5));
    EXPECT_TRUE(cerca(img.pixel(int(geo.x(9.5)), int(yb)), 0xFFFF4F7B));
    // An unvoiced frame breaks the trail too.
    g.poner({trama(9.0, 50, true), Trama{9.2, 0, false, false, -1}, trama(9.5, 70, true)}, 10.0, 0);
    EXPECT_FALSE(cerca(pintar(g, 800, 600).pixel(xm, ym), 0xFF3EE6B5));
}

TEST(GuiaTono, NotasDoradasConBrilloYPasadasApagadas) {
    appQt();
    GuiaTono g;
    g.ponerNotas({nota(4, 6, 60, true), nota(11, 13, 60, true), nota(8, 9, 60)});
    g.poner({}, 10.0, 0);
    const auto geo = g.geometria(QSizeF(800, 400));
    const QImage img = pintar(g, 800, 400);
    const int y = int(geo.y(60));
    // Under way: full gold; its glow spreads above the bar.
    EXPECT_TRUE(cerca(img.pixel(int(geo.x(12)), y), 0xFFFFC14D, 20));
    EXPECT_GT(qRed(img.pixel(int(geo.x(12)), y - 20)), 10);
    EXPECT_EQ(qRed(img.pixel(int(geo.x(12)), y - 60)), 0);
    // Past (the first golden note is before the window's start, the plain
    // one past): dark violet for the plain one.
    EXPECT_TRUE(cerca(img.pixel(int(geo.x(8.5)), y), 0xFF2B2540, 20));
}

}  // namespace
