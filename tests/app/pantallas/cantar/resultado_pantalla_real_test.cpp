// The end of a take on the singing screen with the real core on its null
// device: sing, stop, the result dialog opens over the screen, and its
// listen renders the mix and plays it alone.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPushButton>

#include "comun/dialogo_escena.h"
#include "comun/ticker.h"
#include "pantallas/cantar/cierre_toma.h"
#include "pantallas/cantar/datos_toma.h"
#include "pantallas/cantar/dialogo_resultado.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/exportar_mezcla.h"
#include "pantallas/cantar/panel_controles.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "pantallas/cantar/vista_cantar.h"
#include "soporte/ajustes_ventana.h"

namespace {

using namespace velisto::prueba;

double duracion(const QString& ruta) {
    const std::string s = salidaDe("sox --i -D '" + ruta.toStdString() + "'");
    return s.empty() ? -1 : std::stod(s);
}

PantallaCantar* abrirDemo(VentanaPrueba& v) {
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    const std::string paquete = fixture("cantar/demo_cantar.velisto",
                                        "python3 '" + script + "' {} --id demo --titulo Demo");
    EXPECT_FALSE(paquete.empty());
    auto* p = v.empujar(
        new PantallaCantar(v.entorno->biblioteca().importar(QString::fromStdString(paquete))));
    EXPECT_TRUE(esperarHasta([&] { return p->estado() && p->estado()->duracion > 0; }, 10000));
    return p;
}

TEST(ResultadoPantallaReal, CantarParaYEscucharLaMezcla) {
    VentanaPrueba v("resultado_real");
    auto* p = abrirDemo(v);
    ASSERT_NE(p->estado(), nullptr);
    EstadoCantar& e = *p->estado();

    // The waits take the default bound: on a busy machine the null device's
    // song runs behind the clock.
    e.cantar();
    ASSERT_TRUE(esperarHasta([&] { return e.tomaActiva; }));
    ASSERT_TRUE(esperarHasta([&] { return e.pos > e.inicioToma + 1.5; }));
    const QString toma = *e.rutaToma;
    e.cantar();  // stops the take: its end opens the dialog
    ASSERT_TRUE(esperarHasta([&] { return p->cierre()->dialogo() != nullptr; }));
    auto* d = qobject_cast<DialogoResultado*>(p->cierre()->dialogo()->contenido());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titulo(), "Tu puntuación");
    v.foto("resultado_real_dialogo.png");

    d->botonEscuchar()->click();
    const QString mezcla = ExportadorMezcla::rutaMezcla(toma);
    ASSERT_TRUE(esperarHasta([&] { return e.escuchando == mezcla; }, 30000));
    EXPECT_NEAR(duracion(mezcla), duracion(toma) + 2.5, 0.05);
    // Played alone: the mix in place of the accompaniment, from its start.
    EXPECT_NEAR(e.duracion, duracion(mezcla), 0.05);
}

}  // namespace

namespace {

// No frame runs between the take's start and its cut (the ticker is held):
// the core starts the take, a pause cuts it and the core closes it, all
// unseen. The next frame still ends it in the result dialog.
TEST(ResultadoPantallaReal, UnaTomaCerradaSinQueLaVieraUnCuadroAbreElDialogo) {
    VentanaPrueba v("resultado_sin_ver");
    auto* p = abrirDemo(v);
    ASSERT_NE(p->estado(), nullptr);
    EstadoCantar& e = *p->estado();
    p->ticker()->detener();
    e.cantar();
    MotorNucleo& m = e.motor();
    // Running for a second, or already cut by a stall on a busy machine.
    const QString sidecar = DatosToma::ruta(*e.rutaToma);
    ASSERT_TRUE(esperarHasta(
        [&] { return QFileInfo::exists(sidecar) || (m.tomaActiva() && m.posicion() > 1.0); },
        10000));
    m.pausar();
    ASSERT_TRUE(esperarHasta([&] { return !m.tomaActiva(); }, 5000));
    EXPECT_TRUE(e.tomaPedida);
    p->ticker()->iniciar();
    ASSERT_TRUE(esperarHasta([&] { return p->cierre()->dialogo() != nullptr; }, 5000));
    EXPECT_FALSE(e.tomaPedida);
    EXPECT_FALSE(e.tomaActiva);
    EXPECT_LT(e.inicioToma, 0.5);
}

// Speed 0.5, then the speed control at 1.5 during the take: the core ends
// the take, and its end carries the speed it was sung at.
TEST(ResultadoPantallaReal, LaTomaLlevaLaVelocidadDeSuPrimerBloque) {
    VentanaPrueba v("resultado_velocidad");
    auto* p = abrirDemo(v);
    ASSERT_NE(p->estado(), nullptr);
    EstadoCantar& e = *p->estado();
    std::vector<FinToma> fines;
    e.alTerminarToma = [&](const FinToma& f) { fines.push_back(f); };
    PanelControles& panel = *p->vista()->panel();
    // The new speed is heard once what the stage made ahead has played out:
    // play a little at 0.5 before the take.
    panel.alTempo(0.5);
    p->vista()->playPausa();
    ASSERT_TRUE(esperarHasta([&] { return e.sonando && e.pos > 0.3; }, 10000));
    e.cantar();
    // Half a second in (or cut by a stall on a busy machine before that).
    ASSERT_TRUE(esperarHasta(
        [&] { return !fines.empty() || (e.tomaActiva && e.pos > e.inicioToma + 0.5); }, 10000));
    panel.alTempo(1.5);
    ASSERT_TRUE(esperarHasta([&] { return !fines.empty(); }, 5000));
    EXPECT_EQ(e.tempo, 1.5);
    EXPECT_EQ(fines[0].tempo, 0.5);
    EXPECT_EQ(fines[0].tono, 0);
}

}  // namespace
