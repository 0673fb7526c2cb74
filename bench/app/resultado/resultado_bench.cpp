// The take result's heavy steps: the user-interface thread's frame gaps while
// a 4-minute take renders with every effect, opening the dialog for a song
// of 300 phrases, and cutting the clip out of a 5-minute mix.
// Runs offscreen: QT_QPA_PLATFORM=offscreen unless already set.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "comun/dialogo_escena.h"
#include "comun/escena.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/dialogo_resultado.h"
#include "pantallas/cantar/exportar_mezcla.h"
#include "paquete/biblioteca.h"
#include "soporte/fixtures.h"
#include "soporte/paquete_prueba.h"
#include "soporte_bancos.h"

namespace {

QString fixture(const std::string& nombre, const std::string& comando) {
    return QString::fromStdString(velisto::prueba::fixture(nombre, comando));
}

struct Mundo {
    QTemporaryDir carpeta;
    std::unique_ptr<Cancion> cancion;
    QMainWindow ventana;

    Mundo() {
        Biblioteca b(carpeta.path());
        cancion = std::make_unique<Cancion>(
            b.importar(QString::fromStdString(velisto::prueba::paqueteDemo())));
        QDir().mkpath(cancion->tomas());
        ventana.resize(1000, 760);
        ventana.setCentralWidget(new QWidget);
        ventana.show();
    }
    QString toma(const QString& fuente, const QString& nombre) const {
        const QString ruta = QDir(cancion->tomas()).filePath(nombre);
        QFile::remove(ruta);
        QFile::copy(fuente, ruta);
        return ruta;
    }
};

Mundo& mundo() {
    static Mundo m;
    return m;
}

// p99 of the gaps between the frames of a 16 ms timer on this thread while a
// 4-minute take renders with every effect on a worker (and, to compare, for
// 5 s without one).
void BM_HuecosDuranteMezcla(benchmark::State& state) {
    const QString fuente = fixture("banco/toma_240s.wav",
                                   "sox -R -n -r 48000 -c 1 -b 16 {} synth 240 sine 440 gain -18");
    Mundo& m = mundo();
    const QString toma = m.toma(fuente, "larga.wav");
    for (auto _ : state) {
        Efectos e;
        e.correccion = 1;
        e.eco = 0.6;
        e.reverb = 0.6;
        e.armonia = 1;
        e.voces = 3;
        PedidoMezcla p = PedidoMezcla::de(*m.cancion, m.cancion->melodia().notas, e, toma,
                                          ExportadorMezcla::rutaMezcla(toma), 1.0);
        std::vector<double> huecos;
        QElapsedTimer reloj, total;
        QTimer cuadro;
        cuadro.setTimerType(Qt::PreciseTimer);
        cuadro.setInterval(16);
        QObject::connect(&cuadro, &QTimer::timeout, [&] {
            huecos.push_back(reloj.nsecsElapsed() / 1e6);
            reloj.restart();
        });
        QEventLoop bucle;
        std::optional<QString> fallo;
        total.start();
        reloj.start();
        cuadro.start();
        if (state.range(0)) {
            ExportadorMezcla::exportar(p).then(qApp, [&](std::optional<QString> f) {
                fallo = f;
                bucle.quit();
            });
        } else {
            // The baseline: the same frames on an idle machine's share.
            QTimer::singleShot(5000, &bucle, &QEventLoop::quit);
        }
        bucle.exec();
        cuadro.stop();
        if (fallo) state.SkipWithError(fallo->toStdString().c_str());
        std::sort(huecos.begin(), huecos.end());
        const double p99 = huecos.empty() ? 0 : huecos[huecos.size() * 99 / 100];
        state.counters["hueco_p99_ms"] = p99;
        state.counters["hueco_max_ms"] = huecos.empty() ? 0 : huecos.back();
        state.counters["mezcla_s"] = total.elapsed() / 1000.0;
    }
}
// Arg 0: no render (the timer's own gaps on this machine), 1: during a render.
BENCHMARK(BM_HuecosDuranteMezcla)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Opening the dialog for a take of 300 phrases, up to its first frame.
void BM_AbrirDialogo300Frases(benchmark::State& state) {
    Mundo& m = mundo();
    DialogoResultado::Datos d{
        Resultado{}, std::nullopt, std::nullopt, QDir(m.cancion->tomas()).filePath("x.wav"),
        *m.cancion,  {},           {},           {},
        1.0};
    for (int i = 0; i < 300; ++i) {
        d.frases.push_back({i * 1.0, i + 0.8});
        d.resultado->frases.push_back({i * 1.0, i + 0.8, (i % 10) / 10.0, i % 6, 30});
    }
    d.textoFrase = [](int i) { return QStringLiteral("Línea %1 de la canción").arg(i); };
    for (auto _ : state) {
        DialogoEscena* e = DialogoResultado::abrir(m.ventana.centralWidget(), d, {});
        e->repaint();
        state.PauseTiming();
        e->cerrar();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AbrirDialogo300Frases)->Unit(benchmark::kMillisecond);

// The clip's cut and write out of a 5-minute stereo mix.
void BM_ClipDeMezcla5Min(benchmark::State& state) {
    const QString fuente =
        fixture("banco/mezcla_300s.wav",
                "sox -R -n -r 48000 -c 2 -b 16 {} synth 300 sine 330 sine 440 gain -12");
    Mundo& m = mundo();
    const QString toma = m.toma(fuente, "cinco.wav");
    const QString mezcla = m.toma(fuente, "cinco_mezcla.wav");
    std::vector<ResultadoFrase> frases;
    for (int i = 0; i < 150; ++i)
        frases.push_back({i * 2.0, i * 2.0 + 1.5, 0.5, 3, (i * 37) % 100});
    for (auto _ : state) {
        benchmark::DoNotOptimize(DialogoResultado::cortarClip(mezcla, toma, frases, 300.0));
    }
}
BENCHMARK(BM_ClipDeMezcla5Min)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return velisto::banco::mainPantallas(argc, argv);
}
