// The QR encoder on a 43-byte party address (version 3, eight mask trials)
// and on a 213-byte text (version 10), and the QR view's paint at 420 px.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "pantallas/fiesta/vista_qr.h"

namespace {

const QString direccion = QStringLiteral("http://192.168.177.123:8770/?t=Kq3v9TzX2mPw");

void BM_CodigoQrDireccion(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(CodigoQr::texto(direccion));
}
BENCHMARK(BM_CodigoQrDireccion)->Unit(benchmark::kMicrosecond);

void BM_CodigoQrVersion10(benchmark::State& s) {
    const QByteArray texto(213, 'v');
    for (auto _ : s) benchmark::DoNotOptimize(CodigoQr::bytes(texto));
}
BENCHMARK(BM_CodigoQrVersion10)->Unit(benchmark::kMicrosecond);

void BM_VistaQrPintar420(benchmark::State& s) {
    const CodigoQr c = CodigoQr::texto(direccion);
    QImage imagen(420, 420, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        QPainter p(&imagen);
        VistaQr::_pintar(p, QRectF(0, 0, 420, 420), &c);
    }
}
BENCHMARK(BM_VistaQrPintar420)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
