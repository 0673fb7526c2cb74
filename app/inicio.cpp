#include "inicio.h"

#include "comun/funciones_edicion.h"
#include "comun/navegador.h"
#include "entorno.h"
#include "pantallas/ajustes/pantalla_ajustes.h"
#include "pantallas/biblioteca/pantalla_biblioteca.h"
#include "pantallas/cantar/ganchos_cantar.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "pantallas/editor_letra/pantalla_editor_letra.h"
#include "pantallas/juegos/pantalla_juegos.h"
#include "pantallas/mi_voz/pantalla_mi_voz.h"

Pantalla* pantallaInicio(Entorno&) {
    auto* biblioteca = new PantallaBiblioteca;
    PantallaBiblioteca::Destinos d;
    d.cantar = [](const Cancion& c) { return new PantallaCantar(c); };
    // The singing screen's own-voice entry opens the voice test over it.
    GanchosCantar::abrirMiVoz = [](Pantalla& sobre) {
        if (Navegador* n = sobre.navegador()) n->empujar(new PantallaMiVoz);
    };
    d.ajustes = [] { return new PantallaAjustes; };
    d.miVoz = [] { return new PantallaMiVoz; };
    d.juegos = [] { return new PantallaJuegos; };
    d.editorLetra = [](const Cancion& c) { return new PantallaEditorLetra(c); };
    biblioteca->ponerDestinos(std::move(d));
    return biblioteca;
}
