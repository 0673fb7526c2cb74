// The party displays' cost offscreen: the singing screen's party view at
// 1920 x 1080 per displayed frame (the state's frame, the view's refresh
// with its QR encoded anew, a repaint), and the party screen's rebuild with
// 100 waiting turns and a ranking. Each reports the median and the 99th
// percentile in ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "comun/escena.h"
#include "comun/navegador.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/vista_fiesta.h"
#include "pantallas/fiesta/pantalla_fiesta.h"
#include "practica/historial.h"
#include "soporte/motor_guion.h"
#include "soporte_bancos.h"
#include "soporte_cantar.h"

namespace {

using namespace velisto::banco;

// A song of 150 s in raiz/id.
QString cancion(const QString& raiz, const QString& id) {
    return escribirCancion150(raiz + "/" + id, id, QStringLiteral("Canción %1").arg(id));
}

// A turn with a queue and a running server, as the party gives it.
class TurnoBanco : public TurnoCantar {
  public:
    QString nombre() const override { return QStringLiteral("Ana"); }
    VozRapida voz() const override { return VozRapida::original; }
    int ajuste() const override { return 0; }
    // The listener is dropped, so no order ever reaches the state from this turn, and the returned
    // function has nothing to undo.
    std::function<void()> escucharOrdenes(std::function<void(OrdenTurno)>) override {
        return [] {};
    }
    void anotar(const QString&, const QString&, int) override {}
    int puesto(const QString&, int) const override { return 0; }
    // Always a value, never nullopt, so the view has a next singer and song to show in each
    // measured frame.
    std::optional<Proximo> proximo() const override {
        return Proximo{QStringLiteral("Bea"), QStringLiteral("Bruma")};
    }
    std::optional<QString> direccion() const override {
        return QStringLiteral("http://192.168.177.123:8770/Kq3v9TzX2mPw/");
    }
};

void VistaFiestaPorCuadro(benchmark::State& estado) {
    appPantallas("banco-fiesta-vista");
    QTemporaryDir dir;
    MotorGuion motor;
    // Matches the 150 s of the song that cancion() writes; change the two together.
    motor.dur = 150;
    auto hist = Historial::en(dir.path());
    Ajustes ajustes;
    TurnoBanco turno;
    QWidget ventana;
    ventana.resize(1920, 1080);
    auto* capa = new QVBoxLayout(&ventana);
    capa->setContentsMargins(0, 0, 0, 0);
    // Null until the state exists: the view needs the state, and the state takes the callback that
    // refreshes the view. The callback captures this pointer by reference, so it sees the later
    // assignment, and its null check covers a call made before then.
    VistaFiesta* vista = nullptr;
    EntornoCantar ec;
    ec.reconstruir = [&] {
        if (vista) vista->actualizar();
    };
    EstadoCantar e(Cancion::abrir(cancion(dir.path(), "banco")), motor, *hist, ajustes,
                   std::move(ec), &turno);
    vista = new VistaFiesta(e, [] {});
    // The layout hands the view to ventana as its child, which is why nothing here deletes it.
    capa->addWidget(vista);
    ventana.show();
    e.cargarCancion();  // starts the turn's take
    // Handles the events of the first show before measuring starts, so that they don't land in the
    // first sample.
    QApplication::processEvents();
    motor.sonando = true;
    medirCuadrosCantar(estado, e, motor);
}
BENCHMARK(VistaFiestaPorCuadro)->Unit(benchmark::kMillisecond)->Iterations(600);

void PantallaFiestaCienTurnos(benchmark::State& estado) {
    appPantallas("banco-fiesta-vista");
    QTemporaryDir dir;
    std::vector<Cancion> canciones;
    // The ids are c0, c1 and c2, the same ones the waiting turns below ask for.
    for (int i = 0; i < 3; ++i)
        canciones.push_back(Cancion::abrir(cancion(dir.path(), QStringLiteral("c%1").arg(i))));
    PantallaFiesta::Opciones o;
    // Port 0 lets the system pick a free port, so the benchmark can't fail on one that is already
    // in use.
    o.modelo.fiesta.puertos = {0};
    o.modelo.fiesta.escucha = QHostAddress::LocalHost;
    // The future is already finished, so opening the party doesn't wait for a real address lookup.
    o.modelo.fiesta.buscarIp = [] {
        return QtFuture::makeReadyFuture(std::optional<QString>("192.168.177.123"));
    };
    // Captures the vector by reference and returns a copy per call, so canciones has to outlive
    // the screen.
    o.canciones = [&] { return canciones; };
    QWidget ventana;
    ventana.resize(1920, 1080);
    auto* capa = new QVBoxLayout(&ventana);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navegador;
    capa->addWidget(nav);
    // A plain screen at the root gives the party screen something to be pushed over and closed
    // back to.
    nav->raiz(new Pantalla);
    auto* p = new PantallaFiesta(o);
    nav->empujar(p);
    ventana.show();
    // The wait has to run the event loop, and it ends after 5 s even if the party has not opened.
    QElapsedTimer espera;
    espera.start();
    while (!p->modelo().abierta() && espera.elapsed() < 5000) QApplication::processEvents();
    Fiesta& f = p->modelo().fiesta();
    // Each turn has its own singer and client id, while the songs repeat in threes: turn 4 asks
    // for c1.
    for (int i = 0; i < 100; ++i)
        f.apuntar(QStringLiteral("c%1").arg(i % 3), QStringLiteral("Cantante %1").arg(i),
                  QStringLiteral("cli-%1").arg(i));
    // Gives the ranking five scores, from 6000 down to 4000 in steps of 500.
    for (int i = 0; i < 5; ++i)
        f.anotar(QStringLiteral("R%1").arg(i), QStringLiteral("Canción c0"), 6000 - i * 500);
    // Clears what the 105 additions queued, so the first sample doesn't pay for them.
    QApplication::processEvents();
    std::vector<double> ms;
    for (auto _ : estado) {
        QElapsedTimer reloj;
        reloj.start();
        p->modelo().pararCuenta();  // one redraw
        // Kept inside the clock so that work the call leaves queued, such as a repaint, counts in
        // the sample.
        QApplication::processEvents();
        ms.push_back(reloj.nsecsElapsed() / 1e6);
    }
    informarMs(estado, ms);
    nav->cerrar(p);
    QApplication::processEvents();
}
BENCHMARK(PantallaFiestaCienTurnos)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
