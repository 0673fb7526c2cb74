// The singing screen's paint cost: the pitch guide at 1920 x 600 with 300
// notes (10 golden) and 500 frames, and a whole-screen update per tick (the
// state's frame, the view's rebuild and a repaint) at 1920 x 1080, both
// offscreen. Each reports the median and the 99th percentile in ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "comun/barra_superior.h"
#include "comun/escena.h"
#include "comun/pantalla.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/guia_tono.h"
#include "pantallas/cantar/vista_cantar.h"
#include "practica/historial.h"
#include "soporte/motor_guion.h"
#include "soporte_bancos.h"
#include "soporte_cantar.h"

namespace {

using namespace velisto::banco;

// 300 notes of 0.4 s every 0.5 s, every 30th golden.
std::vector<NotaRef> notas() {
    // The pitch steps by 7 within 55 to 71, so neighbouring notes lie far apart: note 3 gives 21 %
    // 17 = 4, that is 59.
    std::vector<NotaRef> n;
    for (int i = 0; i < 300; ++i)
        n.push_back(NotaRef{i * 0.5, i * 0.5 + 0.4, 55.0 + (i * 7) % 17, 0.9, i % 30 == 0});
    return n;
}

std::vector<Trama> tramas(double pos) {
    std::vector<Trama> t;
    for (int i = 0; i < 500; ++i) {
        // The frames run from 4 s before pos to 0.99 s after it: for pos 20, from 16 to 20.99 s.
        // Below pos 4 the first times are negative, and the last value is held at 0 for them.
        const double s = pos - 4 + i * 0.01;
        // The first flag is off for 40 frames in every 200 and the second flips every 25, so the
        // guide gets broken runs of both kinds.
        t.push_back(Trama{s, 60 + 3 * std::sin(i / 20.0), (i / 40) % 5 != 0, (i / 25) % 2 == 0,
                          int(std::max(0.0, s) / 0.5)});
    }
    return t;
}

void GuiaTonoPintar(benchmark::State& estado) {
    appPantallas("banco-cantar");
    GuiaTono g;
    g.ponerNotas(notas());
    QImage img(1920, 600, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    double pos = 20;
    for (auto _ : estado) {
        // Made before the clock starts, so building the frames stays out of the reported
        // milliseconds.
        const auto t = tramas(pos);
        QElapsedTimer reloj;
        reloj.start();
        g.poner(t, pos, 0);
        img.fill(Qt::black);
        QPainter p(&img);
        g.pintar(p, QRectF(0, 0, 1920, 600));
        // Painting has to end before the clock is read, so that closing the painter is counted
        // too.
        p.end();
        ms.push_back(reloj.nsecsElapsed() / 1e6);
        pos += 1.0 / 60;
        // Keeps the 5 s of frames within the 150 s that the notes cover. The 600 iterations move
        // pos by only 10 s.
        if (pos > 140) pos = 20;
    }
    informarMs(estado, ms);
}
BENCHMARK(GuiaTonoPintar)->Unit(benchmark::kMillisecond)->Iterations(600);

void PantallaPorCuadro(benchmark::State& estado) {
    appPantallas("banco-cantar");
    QTemporaryDir dir;
    MotorGuion motor;
    motor.dur = 150;
    auto hist = Historial::en(dir.path());
    Ajustes ajustes;
    QWidget ventana;
    ventana.resize(1920, 1080);
    auto* capa = new QVBoxLayout(&ventana);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* pantalla = new Pantalla;
    capa->addWidget(pantalla);
    auto* cp = new QVBoxLayout(pantalla);
    cp->setContentsMargins(0, 0, 0, 0);
    auto* barra = new BarraSuperior(pantalla);
    cp->addWidget(barra);
    VistaCantar* vista = nullptr;
    EntornoCantar ec;
    // Captures the pointer by reference: a rebuild asked for before the view exists does nothing,
    // and later ones reach the view assigned below.
    ec.reconstruir = [&] {
        if (vista) vista->actualizar();
    };
    EstadoCantar e(Cancion::abrir(escribirCancion150(dir.path() + "/cancion", "banco", "Banco")),
                   motor, *hist, ajustes, std::move(ec));
    e.cargarCancion();
    AjustesVista av;
    av.ajustes = &ajustes;
    vista = new VistaCantar(e, *pantalla, *barra, std::move(av));
    // The layout hands the view to the window's widget tree, which deletes it. Stretch 1 gives it
    // the height the bar leaves.
    cp->addWidget(vista, 1);
    ventana.show();
    // Handles the pending show and layout events first, so they do not fall into the first
    // measured frame.
    QApplication::processEvents();
    motor.sonando = true;
    e.cantar();
    medirCuadrosCantar(estado, e, motor);
}
BENCHMARK(PantallaPorCuadro)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
