// The end of a take on the singing screen with the real core on its null
// device: sing, stop, the result dialog opens over the screen, and its
// listen renders the mix and plays it alone.
#include <gtest/gtest.h>

#include <QPushButton>

#include "comun/dialogo_escena.h"
#include "pantallas/cantar/cierre_toma.h"
#include "pantallas/cantar/dialogo_resultado.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/exportar_mezcla.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "soporte/ajustes_ventana.h"

namespace {

using namespace velisto::prueba;

double duracion(const QString& ruta) {
    const std::string s = salidaDe("sox --i -D '" + ruta.toStdString() + "'");
    return s.empty() ? -1 : std::stod(s);
}

TEST(ResultadoPantallaReal, CantarParaYEscucharLaMezcla) {
    VentanaPrueba v("resultado_real");
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    const std::string paquete = fixture("cantar/demo_cantar.velisto",
                                        "python3 '" + script + "' {} --id demo --titulo Demo");
    ASSERT_FALSE(paquete.empty());
    auto* p = v.empujar(
        new PantallaCantar(v.entorno->biblioteca().importar(QString::fromStdString(paquete))));
    ASSERT_TRUE(esperarHasta([&] { return p->estado() && p->estado()->duracion > 0; }, 10000));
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
