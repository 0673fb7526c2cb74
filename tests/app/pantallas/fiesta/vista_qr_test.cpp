// The QR view read back by a real decoder (zbarimg) at the sizes the party
// screens use, its module geometry, the wide painting area, and repainting
// the same text to the same picture.
#include "pantallas/fiesta/vista_qr.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "soporte/app_qt.h"

using namespace velisto::prueba;

namespace {

QByteArray leer(const QImage& imagen) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("qr.png"));
    EXPECT_TRUE(imagen.save(ruta));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--nodbus"), QStringLiteral("--raw"),
                                           QStringLiteral("-q"), QStringLiteral("-Sbinary"), ruta});
    EXPECT_TRUE(zbar.waitForFinished(20000));
    return zbar.readAllStandardOutput();
}

QImage captura(const QString& texto, int lado) {
    VistaQr vista(texto, lado);
    return vista.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(VistaQr, SeLeeConLosBytesExactosEnCadaTamano) {
    appQt();
    const QString largo = QString(213 - 2 * 5, QChar('k')) + QStringLiteral("ñáéíó");
    ASSERT_EQ(largo.toUtf8().size(), 213);
    const QList<QString> textos = {
        QStringLiteral("http://192.168.77.1:8770/?t=Kq3v9TzX2m"),
        QStringLiteral("http://192.168.77.1:8770/?t=Kq3v9TzX2m&h=Zp8Lr4Wc1Nd7Yb6Q"),
        QStringLiteral("Canción de la mañana — ¡olé! ✓"),
        largo,
    };
    for (const QString& texto : textos)
        for (int lado : {96, 220, 420}) {
            // 213 bytes are 57 modules + 8: under 2 px each at 96 px, below
            // what a camera (or the decoder) resolves.
            if (lado == 96 && texto.toUtf8().size() > 60) continue;
            EXPECT_EQ(leer(captura(texto, lado)), texto.toUtf8())
                << lado << " px: " << texto.toStdString();
        }
}

TEST(VistaQr, ModulosDeLadoRealYPrimeroOscuroEnCuatroModulos) {
    appQt();
    const QImage img = captura(QStringLiteral("hola"), 96);  // version 1
    ASSERT_EQ(img.size(), QSize(96, 96));
    const double m = 96.0 / 29;
    const int inicio = static_cast<int>(std::ceil(4 * m));  // 13.24 → first full pixel 14
    // Light up to the quiet zone's edge, dark from the finder's first module.
    EXPECT_EQ(img.pixelColor(static_cast<int>(4 * m) - 1, static_cast<int>(4 * m) - 1),
              QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(inicio, inicio), QColor(Qt::black));
    // The finder's light ring starts one module later.
    const int anillo = static_cast<int>(std::ceil(5 * m + 0.5));
    EXPECT_EQ(img.pixelColor(anillo, anillo), QColor(Qt::white));
    // Outer 6-module-wide dark edge ends at 11 m (+ 0.5 overlap).
    EXPECT_EQ(img.pixelColor(static_cast<int>(10.5 * m), inicio), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(static_cast<int>(11 * m) + 1, inicio), QColor(Qt::white));
}

TEST(VistaQr, AreaMasAnchaQueAltaYMismoTextoMismaImagen) {
    appQt();
    const CodigoQr c = CodigoQr::texto(QStringLiteral("http://192.168.77.1:8770/?t=Kq3v9TzX2m"));
    QImage ancha(600, 300, QImage::Format_RGB32);
    ancha.fill(Qt::red);
    {
        QPainter p(&ancha);
        VistaQr::_pintar(p, QRectF(0, 0, 600, 300), &c);
    }
    // The background covers the whole area (the rounded corners aside) and
    // the modules are sized by the height.
    EXPECT_EQ(ancha.pixelColor(590, 150), QColor(Qt::white));
    EXPECT_EQ(ancha.pixelColor(300, 5), QColor(Qt::white));
    const double m = 300.0 / (c.tamano + 8);
    EXPECT_EQ(ancha.pixelColor(static_cast<int>(4 * m) + 1, static_cast<int>(4 * m) + 1),
              QColor(Qt::black));
    EXPECT_EQ(leer(ancha), QByteArray("http://192.168.77.1:8770/?t=Kq3v9TzX2m"));

    VistaQr vista(QStringLiteral("uno"), 220);
    const QImage antes = vista.grab().toImage();
    vista.setTexto(QStringLiteral("uno"));
    EXPECT_EQ(vista.grab().toImage(), antes);
}

TEST(VistaQr, UnTextoQueNoCabeDejaElCuadroBlanco) {
    appQt();
    VistaQr vista(QString(300, QChar('x')), 96);
    EXPECT_FALSE(vista.codigo().has_value());
    const QImage img = vista.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.pixelColor(48, 48), QColor(Qt::white));
    vista.setTexto(QStringLiteral("ok"));
    EXPECT_TRUE(vista.codigo().has_value());
}

}  // namespace
