// The library screen with 2000 songs: listing the song folders, building the
// screen's model, the first paint of the screen, one keystroke in the search
// and one scroll step.
// Runs offscreen: QT_QPA_PLATFORM=offscreen unless already set.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>

#include "comun/escena.h"
#include "comun/funciones_edicion.h"
#include "comun/navegador.h"
#include "comun/ventana.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/biblioteca/modelo_biblioteca.h"
#include "pantallas/biblioteca/pantalla_biblioteca.h"
#include "pantallas/biblioteca/rejilla_tarjetas.h"
#include "pantallas/biblioteca/tarjeta_cancion.h"
#include "practica/historial.h"
#include "soporte_bancos.h"

namespace {

constexpr int kCanciones = 2000;

// One data folder with 2000 song folders (manifests only: the listing reads
// nothing else) and an attempt history of 500 attempts.
struct Datos {
    QTemporaryDir carpeta;
    std::unique_ptr<Entorno> entorno;

    Datos() {
        qputenv("APPDATA", (carpeta.path() + "/roaming").toUtf8());
        qputenv("LOCALAPPDATA", (carpeta.path() + "/local").toUtf8());
        entorno = std::make_unique<Entorno>();
        const QString canciones = entorno->biblioteca().carpetaCanciones();
        for (int i = 0; i < kCanciones; ++i) {
            const QString id = QStringLiteral("cancion%1").arg(i, 4, 10, QLatin1Char('0'));
            velisto::banco::escribirManifiesto(
                canciones + "/" + id, id, QStringLiteral("Canción %1").arg((i * 7919) % kCanciones),
                QStringLiteral("Intérprete %1").arg(i % 97), 120 + i % 180);
        }
        for (int i = 0; i < 500; ++i) {
            Intento a;
            a.cancion = QStringLiteral("cancion%1").arg(i * 3, 4, 10, QLatin1Char('0'));
            a.fecha = desdeLocal(2026, 1 + i % 12, 1 + i % 28, 12);
            a.total = (i * 37) % 10000;
            entorno->historial().anadir(a, std::nullopt);
        }
    }
};

Datos& datos() {
    static Datos d;
    return d;
}

void listar(benchmark::State& s) {
    Entorno& e = *datos().entorno;
    for (auto _ : s) {
        auto c = e.canciones();
        benchmark::DoNotOptimize(c.data());
        if (c.size() != kCanciones) {
            s.SkipWithError(("wrong count " + std::to_string(c.size())).c_str());
            break;
        }
    }
}
BENCHMARK(listar)->Unit(benchmark::kMillisecond);

void listarYModelo(benchmark::State& s) {
    Entorno& e = *datos().entorno;
    for (auto _ : s) {
        ModeloBiblioteca m(e.canciones(), &e.historial(), QString());
        benchmark::DoNotOptimize(m.todas().data());
    }
}
BENCHMARK(listarYModelo)->Unit(benchmark::kMillisecond);

void asentar() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A window with the library screen, shown and settled.
struct Ventanita {
    QMainWindow ventana;
    PantallaBiblioteca* pantalla = new PantallaBiblioteca;
    explicit Ventanita(Entorno& e) {
        ventana.setObjectName(QString::fromLatin1(Ventana::kNombre));
        auto* scope = new EntornoScope(e);
        auto* nav = new Navegador;
        scope->ponerHijo(nav);
        ventana.setCentralWidget(scope);
        nav->raiz(pantalla);
        ventana.resize(1280, 800);
        ventana.show();
        asentar();
    }
};

// From an empty window to the first painted frame of the whole screen.
void primeraPintura(benchmark::State& s) {
    Entorno& e = *datos().entorno;
    for (auto _ : s) {
        Ventanita v(e);
        QPixmap px = v.ventana.grab();
        benchmark::DoNotOptimize(px.cacheKey());
        s.PauseTiming();
        s.counters["tarjetas"] =
            v.pantalla->rejilla() ? v.pantalla->rejilla()->tarjetasHechas() : 0;
        s.ResumeTiming();
    }
}
BENCHMARK(primeraPintura)->Unit(benchmark::kMillisecond)->Iterations(10);

// A rebuild as the environment's change notice triggers it, painted.
void reconstruirYPintar(benchmark::State& s) {
    Entorno& e = *datos().entorno;
    Ventanita v(e);
    for (auto _ : s) {
        v.pantalla->reconstruir();
        asentar();
        QPixmap px = v.ventana.grab();
        benchmark::DoNotOptimize(px.cacheKey());
    }
}
BENCHMARK(reconstruirYPintar)->Unit(benchmark::kMillisecond)->Iterations(10);

// Counts the paint events of every widget while it is installed.
struct Pinturas : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* ev) override {
        if (ev->type() == QEvent::Paint) ++n;
        return false;
    }
};

// One keystroke in the search field over 2000 songs, from the key event to
// the end of the event rounds that follow it, which lay out and paint what
// changed into the window's (offscreen) backing store: what typing a title
// costs per key. The target is one 60 Hz frame, 16 ms. The keys cycle
// through typing "can" and erasing it, so the featured card goes and comes
// back and the grid lays out its cards again at each key.
void teclaBusqueda(benchmark::State& s) {
    Entorno& e = *datos().entorno;
    Ventanita v(e);
    QLineEdit* campo = v.pantalla->campoBusqueda();
    campo->setFocus();
    const struct {
        int tecla;
        const char* texto;
    } teclas[] = {{Qt::Key_C, "c"},        {Qt::Key_A, "a"},        {Qt::Key_N, "n"},
                  {Qt::Key_Backspace, ""}, {Qt::Key_Backspace, ""}, {Qt::Key_Backspace, ""}};
    Pinturas pinturas;
    qApp->installEventFilter(&pinturas);
    size_t i = 0;
    for (auto _ : s) {
        const auto& t = teclas[i++ % std::size(teclas)];
        QKeyEvent pulsada(QEvent::KeyPress, t.tecla, Qt::NoModifier, QString::fromLatin1(t.texto));
        QCoreApplication::sendEvent(campo, &pulsada);
        asentar();
    }
    qApp->removeEventFilter(&pinturas);
    s.counters["canciones"] = static_cast<double>(v.pantalla->modelo()->todas().size());
    s.counters["pinturas"] = pinturas.n / static_cast<double>(s.iterations());
    s.counters["texto_final_vacio"] = campo->text().isEmpty();
}
BENCHMARK(teclaBusqueda)->Unit(benchmark::kMillisecond)->Iterations(120);

// Scroll steps of about a row each; with `pintar` the viewport is painted
// after each.
void desplazarPasos(benchmark::State& s, bool pintar) {
    Entorno& e = *datos().entorno;
    Ventanita v(e);
    QScrollBar* barra = v.pantalla->desplazamiento()->verticalScrollBar();
    int paso = 0;
    for (auto _ : s) {
        barra->setValue((paso++ * 120) % std::max(1, barra->maximum()));
        QCoreApplication::processEvents();
        if (!pintar) continue;
        QPixmap px = v.pantalla->desplazamiento()->viewport()->grab();
        benchmark::DoNotOptimize(px.cacheKey());
    }
    if (!pintar) return;
    s.counters["tarjetas"] = v.pantalla->rejilla()->tarjetasHechas();
    s.counters["recorrido_px"] = barra->maximum();
}

// One scroll step of about a row, painted: what a frame of scrolling costs.
void desplazar(benchmark::State& s) {
    desplazarPasos(s, true);
}
BENCHMARK(desplazar)->Unit(benchmark::kMillisecond);

// The same step without the paint: making and placing the tiles that come
// into view.
void desplazarSinPintar(benchmark::State& s) {
    desplazarPasos(s, false);
}
BENCHMARK(desplazarSinPintar)->Unit(benchmark::kMillisecond);

// One song card made, laid out and painted, as the grid makes them.
void hacerTarjeta(benchmark::State& s) {
    Entorno& e = *datos().entorno;
    ModeloBiblioteca m(e.canciones(), &e.historial(), QString());
    const auto menu = ModeloBiblioteca::menu(funcionesEdicion());
    QWidget padre;
    padre.resize(460, 120);
    padre.show();
    int i = 0;
    for (auto _ : s) {
        auto* t = new TarjetaCancion(m.todas()[i++ % m.todas().size()], menu, {}, {}, &padre);
        t->setGeometry(0, 0, 440, 100);
        t->show();
        QPixmap px = t->grab();
        benchmark::DoNotOptimize(px.cacheKey());
        delete t;
    }
}
BENCHMARK(hacerTarjeta)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return velisto::banco::mainPantallas(argc, argv);
}
