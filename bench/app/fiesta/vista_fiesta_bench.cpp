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

namespace {

QApplication& app() {
    static int argc = 1;
    static char nombre[] = "banco-fiesta-vista";
    static char* argv[] = {nombre, nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* q = new QApplication(argc, argv);
        Escena::aplicar(*q, Escena::tema());
        return q;
    }();
    return *a;
}

void informar(benchmark::State& estado, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    estado.counters["mediana_ms"] = ms[ms.size() / 2];
    estado.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void escribir(const QString& ruta, const QByteArray& datos) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    if (f.open(QIODevice::WriteOnly)) f.write(datos);
}

// A song of 150 s: a note every 0.5 s, a lyrics line of six words every 5 s.
QString cancion(const QString& raiz, const QString& id) {
    const QString c = raiz + "/" + id;
    escribir(
        c + "/manifest.json",
        QStringLiteral(
            R"({"formato":"velisto-paquete","version_formato":1,"id":"%1","titulo":"Canción %1",)"
            R"("duracion_s":150,"pistas":{"instrumental":"instrumental.opus","voz":"voz.opus"},"sha256":{}})")
            .arg(id)
            .toUtf8());
    QString ns, fs, ls;
    for (int i = 0; i < 300; ++i)
        ns += QStringLiteral(
                  "%1{\"inicio\":%2,\"fin\":%3,\"midi\":%4,\"confianza\":0.9,\"dorada\":%5}")
                  .arg(i ? "," : "")
                  .arg(i * 0.5)
                  .arg(i * 0.5 + 0.4)
                  .arg(55 + (i * 7) % 17)
                  .arg(i % 30 == 0 ? "true" : "false");
    for (int i = 0; i < 30; ++i) {
        const double a = i * 5.0;
        fs += QStringLiteral("%1{\"inicio\":%2,\"fin\":%3,\"linea\":%4}")
                  .arg(i ? "," : "")
                  .arg(a)
                  .arg(a + 4.5)
                  .arg(i);
        QString ps;
        for (int w = 0; w < 6; ++w)
            ps += QStringLiteral("%1{\"inicio\":%2,\"fin\":%3,\"palabra\":\"palabra%4\"}")
                      .arg(w ? "," : "")
                      .arg(a + w * 0.7)
                      .arg(a + w * 0.7 + 0.6)
                      .arg(w);
        ls += QStringLiteral(
                  "%1{\"inicio\":%2,\"fin\":%3,\"texto\":\"una linea de la "
                  "letra\",\"palabras\":[%4]}")
                  .arg(i ? "," : "")
                  .arg(a)
                  .arg(a + 4.5)
                  .arg(ps);
    }
    escribir(c + "/melodia.json",
             QStringLiteral("{\"curva\":{\"inicio\":0,\"paso\":0.01,\"cents\":[]},"
                            "\"afinacion_cents\":0,\"notas\":[%1],\"frases\":[%2]}")
                 .arg(ns, fs)
                 .toUtf8());
    escribir(c + "/letra.json",
             QStringLiteral("{\"idioma\":\"es\",\"lineas\":[%1]}").arg(ls).toUtf8());
    return c;
}

// A turn with a queue and a running server, as the party gives it.
class TurnoBanco : public TurnoCantar {
  public:
    QString nombre() const override { return QStringLiteral("Ana"); }
    VozRapida voz() const override { return VozRapida::original; }
    int ajuste() const override { return 0; }
    std::function<void()> escucharOrdenes(std::function<void(OrdenTurno)>) override {
        return [] {};
    }
    void anotar(const QString&, const QString&, int) override {}
    int puesto(const QString&, int) const override { return 0; }
    std::optional<Proximo> proximo() const override {
        return Proximo{QStringLiteral("Bea"), QStringLiteral("Bruma")};
    }
    std::optional<QString> direccion() const override {
        return QStringLiteral("http://192.168.177.123:8770/Kq3v9TzX2mPw/");
    }
};

void VistaFiestaPorCuadro(benchmark::State& estado) {
    app();
    QTemporaryDir dir;
    MotorGuion motor;
    motor.dur = 150;
    auto hist = Historial::en(dir.path());
    Ajustes ajustes;
    TurnoBanco turno;
    QWidget ventana;
    ventana.resize(1920, 1080);
    auto* capa = new QVBoxLayout(&ventana);
    capa->setContentsMargins(0, 0, 0, 0);
    VistaFiesta* vista = nullptr;
    EntornoCantar ec;
    ec.reconstruir = [&] {
        if (vista) vista->actualizar();
    };
    EstadoCantar e(Cancion::abrir(cancion(dir.path(), "banco")), motor, *hist, ajustes,
                   std::move(ec), &turno);
    vista = new VistaFiesta(e, [] {});
    capa->addWidget(vista);
    ventana.show();
    e.cargarCancion();  // starts the turn's take
    QApplication::processEvents();
    motor.sonando = true;
    std::vector<double> ms;
    double pos = 10;
    for (auto _ : estado) {
        std::vector<Trama> nuevas;
        for (int i = 0; i < 2; ++i)
            nuevas.push_back(Trama{pos + i * 0.008, 60 + 3 * std::sin(pos), true,
                                   (int(pos) % 2) == 0, int(pos / 0.5)});
        motor.tramas.push_back(std::move(nuevas));
        motor.pos = pos;
        QElapsedTimer reloj;
        reloj.start();
        e.tick();
        QApplication::processEvents();
        ms.push_back(reloj.nsecsElapsed() / 1e6);
        pos += 1.0 / 60;
        if (pos > 140) pos = 10;
    }
    informar(estado, ms);
}
BENCHMARK(VistaFiestaPorCuadro)->Unit(benchmark::kMillisecond)->Iterations(600);

void PantallaFiestaCienTurnos(benchmark::State& estado) {
    app();
    QTemporaryDir dir;
    std::vector<Cancion> canciones;
    for (int i = 0; i < 3; ++i)
        canciones.push_back(Cancion::abrir(cancion(dir.path(), QStringLiteral("c%1").arg(i))));
    PantallaFiesta::Opciones o;
    o.modelo.fiesta.puertos = {0};
    o.modelo.fiesta.escucha = QHostAddress::LocalHost;
    o.modelo.fiesta.buscarIp = [] {
        return QtFuture::makeReadyFuture(std::optional<QString>("192.168.177.123"));
    };
    o.canciones = [&] { return canciones; };
    QWidget ventana;
    ventana.resize(1920, 1080);
    auto* capa = new QVBoxLayout(&ventana);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navegador;
    capa->addWidget(nav);
    nav->raiz(new Pantalla);
    auto* p = new PantallaFiesta(o);
    nav->empujar(p);
    ventana.show();
    QElapsedTimer espera;
    espera.start();
    while (!p->modelo().abierta() && espera.elapsed() < 5000) QApplication::processEvents();
    Fiesta& f = p->modelo().fiesta();
    for (int i = 0; i < 100; ++i)
        f.apuntar(QStringLiteral("c%1").arg(i % 3), QStringLiteral("Cantante %1").arg(i),
                  QStringLiteral("cli-%1").arg(i));
    for (int i = 0; i < 5; ++i)
        f.anotar(QStringLiteral("R%1").arg(i), QStringLiteral("Canción c0"), 6000 - i * 500);
    QApplication::processEvents();
    std::vector<double> ms;
    for (auto _ : estado) {
        QElapsedTimer reloj;
        reloj.start();
        p->modelo().pararCuenta();  // one redraw
        QApplication::processEvents();
        ms.push_back(reloj.nsecsElapsed() / 1e6);
    }
    informar(estado, ms);
    nav->cerrar(p);
    QApplication::processEvents();
}
BENCHMARK(PantallaFiestaCienTurnos)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
