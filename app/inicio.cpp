#include "inicio.h"

#include "comun/funciones_edicion.h"
#include "entorno.h"
#include "pantallas/ajustes/pantalla_ajustes.h"
#include "pantallas/biblioteca/pantalla_biblioteca.h"
#include "pantallas/cantar/cierre_toma.h"
#include "pantallas/cantar/exportar_mezcla.h"
#include "pantallas/cantar/ganchos_cantar.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "pantallas/editor_letra/pantalla_editor_letra.h"
#include "pantallas/fiesta/pantalla_fiesta.h"

Pantalla* pantallaInicio(Entorno& entorno) {
    // A mix still rendering when the window closes is finished first.
    entorno.esperarAlCerrar([] { return ExportadorMezcla::pendientes(); });
    // A take-list row opens the take's result dialog.
    GanchosCantar::verToma = [](Pantalla& sobre, const EstadoCantar& estado, const QString& toma,
                                std::function<void(std::optional<QString>)> alCerrar) {
        CierreToma::abrirToma(&sobre, estado, toma, std::move(alCerrar));
    };
    auto* biblioteca = new PantallaBiblioteca;
    PantallaBiblioteca::Destinos d;
    d.cantar = [](const Cancion& c) { return new PantallaCantar(c); };
    d.ajustes = [] { return new PantallaAjustes; };
    d.fiesta = [] { return new PantallaFiesta; };
    d.editorLetra = [](const Cancion& c) { return new PantallaEditorLetra(c); };
    biblioteca->ponerDestinos(std::move(d));
    return biblioteca;
}
