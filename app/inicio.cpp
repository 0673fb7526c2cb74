/*
 * Creates the library screen and connects it to the rest of the program. The library receives its
 * destinations as functions, so each screen is built only when it is opened. The singing screen's
 * hooks are static members and are set here as well, before any screen can be opened from the
 * library. On a first start a small event filter waits for the library's first paint and then
 * pushes the set-up screen over it.
 */
#include "inicio.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "comun/funciones_edicion.h"
#include "comun/navegador.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "pantallas/ajustes/pantalla_ajustes.h"
#include "pantallas/biblioteca/pantalla_biblioteca.h"
#include "pantallas/cantar/cierre_toma.h"
#include "pantallas/cantar/exportar_mezcla.h"
#include "pantallas/cantar/ganchos_cantar.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "pantallas/cuenta/pantalla_cuenta.h"
#include "pantallas/editor_letra/pantalla_editor_letra.h"
#include "pantallas/fiesta/pantalla_fiesta.h"
#include "pantallas/juegos/pantalla_juegos.h"
#include "pantallas/mi_voz/pantalla_mi_voz.h"
#include "pantallas/preparar/pantalla_preparar.h"
#include "trabajos_entorno.h"

namespace {

// First start: once the library has drawn its first frame, the set-up
// screen in its first-start form goes over it (leaving it lands on the
// library).
class PrimerArranque : public QObject {
  public:
    // The library is the parent, so the filter goes with it if no paint ever comes.
    explicit PrimerArranque(Pantalla* biblioteca) : QObject(biblioteca), biblioteca_(biblioteca) {
        biblioteca->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == biblioteca_ && e->type() == QEvent::Paint) {
            // Taken off at the first paint, so that later paints do not push the screen again.
            biblioteca_->removeEventFilter(this);
            // The zero timer lets the current paint finish before the screen is pushed. With the
            // library as context, the call is dropped if the library is destroyed first.
            QTimer::singleShot(0, biblioteca_, [b = biblioteca_] {
                vigilar("primer arranque", [&] {
                    // A library that is not in a navigator by now gets no set-up screen.
                    if (b && b->navegador()) b->navegador()->empujar(new PantallaPreparar(true));
                });
            });
            // Deleted later because this object's own eventFilter is still running. The timer's
            // lambda holds its own copy of the pointer and does not need the filter.
            deleteLater();
        }
        // False lets the event through, so the library still paints.
        return false;
    }

  private:
    QPointer<Pantalla> biblioteca_;
};

}  // namespace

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
    // The singing screen's own-voice entry opens the voice test over it.
    GanchosCantar::abrirMiVoz = [](Pantalla& sobre) {
        if (Navegador* n = sobre.navegador()) n->empujar(new PantallaMiVoz);
    };
    d.ajustes = [] {
        auto* ajustes = new PantallaAjustes;
        ajustes->ponerPreparar([] { return new PantallaPreparar(false); });
        return ajustes;
    };
    d.fiesta = [] { return new PantallaFiesta; };
    d.miVoz = [] { return new PantallaMiVoz; };
    d.juegos = [] { return new PantallaJuegos; };
    d.editorLetra = [](const Cancion& c) { return new PantallaEditorLetra(c); };
    d.preparar = [] { return new PantallaPreparar(false); };
    // Asked afresh at each call. The environment is held by reference, so it must outlive the
    // library's use of this function.
    d.sesionNube = [&entorno] { return entorno.nube().sesion().has_value(); };
    d.abrirCuenta = [](QWidget* contexto, std::function<void(bool)> conSesion) {
        abrirCuenta(contexto, std::move(conSesion));
    };
    biblioteca->ponerDestinos(std::move(d));
    biblioteca->ponerTrabajos(new TrabajosEntorno(entorno, biblioteca));
    // Nothing keeps the pointer: the filter belongs to the library and deletes itself after its
    // work.
    if (!entorno.ajustes().preparado && !Entorno::usaNube()) new PrimerArranque(biblioteca);
    return biblioteca;
}
