// The visual style: cover colours, text styles and the elements' geometry.
#include "comun/escena.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "comun/boton_escena.h"
#include "comun/fondo_escena.h"
#include "comun/portada.h"
#include "comun/rotulo.h"
#include "comun/texto_degradado.h"
#include "soporte/app_qt.h"

using velisto::prueba::appQt;

// The expected indices fit a hash that starts at 0, takes h * 31 + unit for each UTF-16 unit,
// keeps the low 31 bits and ends modulo 6. "a" is 97, which leaves 1; "abc" gives 96354, which
// leaves 0. Case counts: "Hola" gives 2255068 and index 4, "hola" 3208380 and index 0. Changing
// the hash would recolour the covers of existing songs.
TEST(Escena, ColoresDePortadaPorTitulo) {
    // One character stored as two units, 55357 and 56832. Hashing the units gives 55357 * 31 +
    // 56832 = 1772899, index 1; hashing the code point 128512 would give 4.
    const QString cara = QString::fromUtf16(u"\xD83D\xDE00");
    const struct {
        QString titulo;
        int indice;
    } casos[] = {
        {QString(), 0},
        {QStringLiteral("a"), 1},
        {QStringLiteral("abc"), 0},
        {QStringLiteral("Hola"), 4},
        {QStringLiteral("hola"), 0},
        {QStringLiteral("La bamba"), 2},
        {QString::fromUtf8("Canción de prueba"), 5},
        {cara, 1},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Escena::indicePortada(c.titulo), c.indice) << c.titulo.toStdString();
    // The empty title has index 0, so this pins the first colour pair. The values are ARGB, with
    // FF as opaque alpha.
    const auto [a, b] = Escena::portada(QString());
    EXPECT_EQ(a.rgba(), 0xFFFF4F7Bu);
    EXPECT_EQ(b.rgba(), 0xFF8B6CFFu);
    // A long title keeps the hash below 2^31 at every step.
    EXPECT_GE(Escena::indicePortada(QString(5000, QLatin1Char('z'))), 0);
}

TEST(Escena, CifraYRoles) {
    appQt();
    const auto sinColor = Escena::cifra(34);
    EXPECT_FALSE(sinColor.color.has_value());
    EXPECT_EQ(sinColor.fuente.weight(), QFont::Bold);
    // The weight is bold unless given; 600 is the number Qt names DemiBold.
    EXPECT_EQ(Escena::cifra(20, QColor(0xF4F0FB), 600).fuente.weight(), QFont::DemiBold);
    // Digits share one advance width, so counters do not jitter.
    const QFontMetricsF fm(sinColor.fuente);
    // Both texts have four digits and differ in a single one, so equal widths mean that "0" is as
    // wide as "1".
    EXPECT_DOUBLE_EQ(fm.horizontalAdvance(QStringLiteral("1011")),
                     fm.horizontalAdvance(QStringLiteral("1111")));
    const auto titular = Escena::estilo(Escena::RolTexto::titularPequeno);
    EXPECT_EQ(titular.fuente.families().value(0), QStringLiteral("Bahnschrift"));
    EXPECT_EQ(titular.fuente.pixelSize(), 24);
    EXPECT_EQ(Escena::estilo(Escena::RolTexto::tituloMedio).fuente.weight(), QFont::Medium);
}

TEST(Escena, Elementos) {
    appQt();
    Rotulo r(QString::fromUtf8("puntuación"));
    EXPECT_EQ(r.text(), QString::fromUtf8("PUNTUACIÓN"));
    EXPECT_EQ(r.textFormat(), Qt::PlainText);

    BotonEscena grande(QIcon(), QStringLiteral("Cantar"), true);
    BotonEscena normal(QIcon(), QStringLiteral("Cantar"), false);
    EXPECT_EQ(grande.sizeHint().height(), 54);
    EXPECT_EQ(grande.ladoIcono(), 22);
    EXPECT_EQ(grande.tamanoEtiqueta(), 16);
    EXPECT_EQ(normal.sizeHint().height(), 44);
    EXPECT_EQ(normal.ladoIcono(), 18);
    // 14.5 has an exact binary form, so plain equality works here; the radii below do not and need
    // a tolerance.
    EXPECT_EQ(normal.tamanoEtiqueta(), 14.5);
    // Label and icon are the same in both buttons, so the extra width comes from the large style
    // alone.
    EXPECT_GT(grande.sizeHint().width(), normal.sizeHint().width());

    Portada p64(QStringLiteral("x"), 64), p168(QStringLiteral("x"), 168);
    // The radius grows with the side at 22 %: 64 * 0.22 = 14.08 and 168 * 0.22 = 36.96.
    EXPECT_NEAR(p64.radio(), 14.08, 1e-9);
    EXPECT_NEAR(p168.radio(), 36.96, 1e-9);
    EXPECT_EQ(p64.sizeHint(), QSize(64, 64));
}

// A composition of every element, saved for a person to look at.
TEST(Escena, CapturaDeElementos) {
    QApplication& app = appQt();
    Escena::aplicar(app, Escena::tema());
    auto* contenido = new QWidget;
    auto* capa = new QVBoxLayout(contenido);
    capa->setContentsMargins(32, 32, 32, 32);
    capa->addWidget(new Rotulo(QStringLiteral("Tu biblioteca")));
    capa->addWidget(new TextoDegradado(QStringLiteral("9 870"), Escena::cifra(44)));
    auto* fila = new QHBoxLayout;
    for (const char* t : {"Hola", "La bamba", "abc", "a"})
        fila->addWidget(new Portada(QString::fromUtf8(t), 64));
    fila->addStretch();
    // The row had no parent widget while it was filled; adding it here makes its covers children
    // of contenido, which then owns them.
    capa->addLayout(fila);
    capa->addWidget(new Portada(QString::fromUtf8("Canción de prueba"), 168));
    auto* botones = new QHBoxLayout;
    botones->addWidget(new BotonEscena(QIcon(), QStringLiteral("Cantar"), true));
    botones->addWidget(new BotonEscena(QIcon(), QStringLiteral("Añadir canción")));
    auto* plano = new QPushButton(QStringLiteral("Aceptar"));
    botones->addWidget(plano);
    botones->addStretch();
    capa->addLayout(botones);
    capa->addStretch();
    FondoEscena fondo(contenido);
    fondo.resize(720, 520);
    fondo.show();
    app.processEvents();
    // grab() paints the widget with its children into an image. At a pixel ratio of 1 the point
    // sampled below, (700, 500), lies 20 pixels in from the bottom right corner.
    const QImage imagen = fondo.grab().toImage();
    EXPECT_TRUE(imagen.save(velisto::prueba::carpetaArtefactos() + QStringLiteral("/escena.png")));
    // The background is the surface colour away from the glows.
    EXPECT_EQ(QColor(imagen.pixel(700, 500)).rgb() & 0xFFFFFF, 0x0C0A12u);
}
