// The singing screen with the real core on its null audio device: the demo
// song plays, play near the end starts again from the top, a time-bar drag
// during a take ends it on what was sung, and a song that fails to open
// keeps the title bar's actions.
#include <gtest/gtest.h>

#include <QFile>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include "comun/barra_superior.h"
#include "pantallas/cantar/barra_tiempo.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/menu_modo.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "pantallas/cantar/vista_cantar.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/motor_guion.h"

namespace {

using namespace velisto::prueba;

Cancion demo(VentanaPrueba& v) {
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    const std::string ruta = fixture("cantar/demo_cantar.velisto",
                                     "python3 '" + script + "' {} --id demo --titulo Demo");
    EXPECT_FALSE(ruta.empty());
    return v.entorno->biblioteca().importar(QString::fromStdString(ruta));
}

TEST(PantallaCantarReal, PlayCercaDelFinYBarraDeTiempoDuranteUnaToma) {
    VentanaPrueba v("cantar_real");
    auto* p = v.empujar(new PantallaCantar(demo(v)));
    ASSERT_TRUE(esperarHasta([&] { return p->estado() && p->estado()->duracion > 0; }, 10000));
    EstadoCantar& e = *p->estado();
    VistaCantar& vista = *p->vista();
    std::vector<FinToma> fines;
    e.alTerminarToma = [&](const FinToma& f) { fines.push_back(f); };

    // Within 0.05 s of the end, play starts again from 0: the seek is the
    // engine's at once (a frame that saw the song between 0.2 and 2 s could
    // come too late on a busy machine), and the song then plays on.
    vista.buscar(e.duracion - 0.02);
    ASSERT_TRUE(esperarHasta([&] { return e.pos >= e.duracion - 0.05; })) << e.pos;
    vista.playPausa();
    EXPECT_LT(e.motor().posicion(), 0.05);
    ASSERT_TRUE(esperarHasta([&] { return e.sonando && e.pos > 0.2; })) << e.pos;
    EXPECT_LT(e.pos, e.duracion - 0.05);

    // A take, then a drag of the time bar while it runs.
    e.cantar();
    ASSERT_TRUE(esperarHasta([&] { return e.tomaActiva; }));
    const double inicio = e.inicioToma;
    ASSERT_TRUE(esperarHasta([&] { return e.pos > inicio + 1.0; }));
    QSlider* s = vista.tiempo()->deslizador();
    s->setSliderDown(true);
    const double antes = e.pos;
    s->setSliderPosition(100);  // 0.1 s
    s->setSliderDown(false);
    ASSERT_TRUE(esperarHasta([&] { return !fines.empty(); }));
    EXPECT_FALSE(e.tomaActiva);
    EXPECT_DOUBLE_EQ(fines[0].inicio, inicio);
    // The end seam gets the sung span, not the place jumped to.
    EXPECT_GE(fines[0].fin, antes - 0.1);
    EXPECT_LT(fines[0].fin, antes + 0.5);
    EXPECT_TRUE(fines[0].ruta);
    v.foto("cantar_real_tras_toma.png");
}

// The per-frame ticker rebuilds the view while the song plays; values a
// rebuild sets on the sliders must not come back as seeks, keys or speeds.
TEST(PantallaCantarReal, ConElTickerEnMarchaNadaBuscaNiCambiaElTono) {
    MotorGuion motor;  // outlives the screen, which stops the take when it goes
    VentanaPrueba v("cantar_ticker");
    motor.dur = 8;
    v.entorno->historial().recordarTono("demo", 2);
    auto* p = v.empujar(new PantallaCantar(demo(v), nullptr, &motor));
    ASSERT_TRUE(esperarHasta([&] { return p->estado() && p->estado()->duracion > 0; }, 10000));
    ASSERT_EQ(p->estado()->tono, 2);
    motor.registro.clear();
    motor.sonando = true;
    int cuadros = 0;
    QObject::connect(p, &PantallaCantar::cambiado, p, [&] { ++cuadros; });
    QTimer reloj;
    QObject::connect(&reloj, &QTimer::timeout, [&] { motor.pos += 0.02; });
    reloj.start(10);
    ASSERT_TRUE(esperarHasta([&] { return cuadros >= 30; }, 10000));
    reloj.stop();
    EXPECT_TRUE(motor.llamadas("buscar").empty());
    EXPECT_TRUE(motor.llamadas("tono").empty());
    EXPECT_TRUE(motor.llamadas("tempo").empty());
    EXPECT_TRUE(motor.llamadas("ganancia").empty());
    EXPECT_EQ(v.entorno->historial().tono("demo"), 2);
}

TEST(PantallaCantarReal, CancionQueNoAbreConservaLasAcciones) {
    VentanaPrueba v("cantar_error");
    Cancion c = demo(v);
    QFile f(c.ruta("melodia.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{roto");
    f.close();
    auto* p = v.empujar(new PantallaCantar(c));
    ASSERT_TRUE(esperarHasta([&] { return !p->textoError().isEmpty(); }, 10000));
    EXPECT_TRUE(p->textoError().startsWith(l10n::tr().noPudoAbrirCancion(QString()).left(8)));
    ASSERT_NE(p->vista(), nullptr);
    EXPECT_TRUE(p->vista()->tomas()->isVisible());
    EXPECT_TRUE(p->vista()->modo()->isVisible());
    EXPECT_FALSE(p->vista()->isVisible());
    v.foto("cantar_error.png");
}

}  // namespace
