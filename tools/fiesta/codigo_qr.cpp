// Draws a text's QR code offscreen as the party screens show it and saves it
// as a PNG: codigo_qr TEXTO SALIDA.png [LADO]. The text is taken as UTF-8
// bytes. A text that does not fit prints the error and exits with 1.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <exception>

#include "pantallas/fiesta/vista_qr.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: codigo_qr TEXT OUT.png [SIDE]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString texto = QString::fromUtf8(argv[1]);
    int lado = 420;
    if (argc == 4) {
        bool ok = false;
        lado = QString::fromUtf8(argv[3]).toInt(&ok);
        if (!ok || lado < 29 || lado > 8192) {
            std::fprintf(stderr, "codigo_qr: SIDE must be 29 to 8192 pixels\n");
            return 2;
        }
    }
    try {
        CodigoQr::texto(texto);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "codigo_qr: %s\n", e.what());
        return 1;
    }
    VistaQr vista(texto, lado);
    const QImage imagen = vista.grab().toImage();
    if (!imagen.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "codigo_qr: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
