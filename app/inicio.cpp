#include "inicio.h"

#include "comun/funciones_edicion.h"
#include "entorno.h"
#include "pantallas/ajustes/pantalla_ajustes.h"
#include "pantallas/biblioteca/pantalla_biblioteca.h"
#include "pantallas/cantar/exportar_mezcla.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "pantallas/editor_letra/pantalla_editor_letra.h"

Pantalla* pantallaInicio(Entorno& entorno) {
    // A mix still rendering when the window closes is finished first.
    entorno.esperarAlCerrar([] { return ExportadorMezcla::pendientes(); });
    auto* biblioteca = new PantallaBiblioteca;
    PantallaBiblioteca::Destinos d;
    d.cantar = [](const Cancion& c) { return new PantallaCantar(c); };
    d.ajustes = [] { return new PantallaAjustes; };
    d.editorLetra = [](const Cancion& c) { return new PantallaEditorLetra(c); };
    biblioteca->ponerDestinos(std::move(d));
    return biblioteca;
}
