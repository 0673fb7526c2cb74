// The library's destinations lead to the real screens.
#include <gtest/gtest.h>

#include "inicio.h"
#include "pantallas/biblioteca/pantalla_biblioteca.h"
#include "pantallas/cantar/ganchos_cantar.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "pantallas/fiesta/pantalla_fiesta.h"
#include "pantallas/mi_voz/pantalla_mi_voz.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/fixtures.h"

using velisto::prueba::fixture;
using velisto::prueba::VentanaPrueba;

// The song is really imported first, because the library's singing destination takes a Cancion.
// Calling that destination directly stands in for a click on a card.
TEST(Destinos, UnaTarjetaAbreLaPantallaDeCantar) {
    VentanaPrueba v("destinos");
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    const std::string ruta =
        fixture("cantar/demo.velisto", "python3 '" + script + "' {} --id demo --titulo 'Demo'");
    // An empty path would make the import fail for a reason that has nothing to do with the
    // destinations.
    ASSERT_FALSE(ruta.empty());
    const Cancion c = v.entorno->biblioteca().importar(QString::fromStdString(ruta));
    std::unique_ptr<Pantalla> inicio(pantallaInicio(*v.entorno));
    auto* biblioteca = qobject_cast<PantallaBiblioteca*>(inicio.get());
    ASSERT_TRUE(biblioteca);
    // Checked before the call, so a destination left unfilled is reported here.
    ASSERT_TRUE(biblioteca->destinos().cantar);
    std::unique_ptr<Pantalla> cantar(biblioteca->destinos().cantar(c));
    auto* p = qobject_cast<PantallaCantar*>(cantar.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cancion().id(), "demo");
}

// The hook is a static member, so building the start screen is enough to fill it. It gets the
// screen it must open over, here a bare Pantalla pushed for the purpose.
TEST(Destinos, LaEntradaDeVozPropiaAbreMiVozSobreLaPantallaDeCantar) {
    VentanaPrueba v("destinos_mi_voz");
    std::unique_ptr<Pantalla> inicio(pantallaInicio(*v.entorno));
    ASSERT_TRUE(GanchosCantar::abrirMiVoz);
    Pantalla* sobre = v.empujar(new Pantalla);
    GanchosCantar::abrirMiVoz(*sobre);
    // Lets pending events run before the top of the navigation is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(qobject_cast<PantallaMiVoz*>(v.nav->cima()));
}

TEST(Destinos, LaListaDeTomasAbreElDialogoDeResultado) {
    VentanaPrueba v("destinos_tomas");
    // Cleared because the hook is static and an earlier test in the same process may have filled
    // it. Only then does the check below prove that pantallaInicio sets it.
    GanchosCantar::verToma = nullptr;
    std::unique_ptr<Pantalla> inicio(pantallaInicio(*v.entorno));
    EXPECT_TRUE(GanchosCantar::verToma) << "a take-list row would play the bare take";
}

// Unlike the singing destination, this one takes no song.
TEST(Destinos, LaEntradaDeFiestaAbreLaPantallaDeFiesta) {
    VentanaPrueba v("destinos_fiesta");
    std::unique_ptr<Pantalla> inicio(pantallaInicio(*v.entorno));
    auto* biblioteca = qobject_cast<PantallaBiblioteca*>(inicio.get());
    ASSERT_TRUE(biblioteca);
    ASSERT_TRUE(biblioteca->destinos().fiesta);
    std::unique_ptr<Pantalla> fiesta(biblioteca->destinos().fiesta());
    EXPECT_TRUE(qobject_cast<PantallaFiesta*>(fiesta.get()));
}
