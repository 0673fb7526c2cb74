// The singing screen's layout outside a party turn, over the state: the
// stage with the pitch guide, the lyrics band, the time bar and the controls
// panel, and the title bar's actions (practise, mode menu, takes); while a
// recorded take is played back, an equaliser symbol, the time bar and the
// play button alone, with a way back to the song in the title bar.
//
// Every widget is made once; `actualizar` (each rebuild of the state) feeds
// them the state's values in place. The controls act on the state and the
// engine and store what the settings keep; a failed save shows a notice.
// UI thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "comun/ajustes.h"
#include "comun/funciones_edicion.h"
#include "practica/modo.h"

class BandaPractica;
class BarraSuperior;
class BarraTiempo;
class EscenarioCantar;
class EstadoCantar;
class MenuModo;
class PanelControles;
class Pantalla;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TraduccionCantar;
class VistaLetra;
struct PropuestasVoz;

// What the view needs of the environment's settings.
struct AjustesVista {
    Ajustes* ajustes = nullptr;
    // Writes the settings; a failure throws (its text becomes a notice).
    std::function<void()> guardar;
    // The calibrated latency of the microphone in use, or none.
    std::function<std::optional<double>()> latencia;
};

class VistaCantar : public QWidget {
    Q_OBJECT
  public:
    // `barra` receives the title-bar actions. `estado`, `pantalla`, `barra`
    // and the settings outlive the view.
    VistaCantar(EstadoCantar& estado, Pantalla& pantalla, BarraSuperior& barra,
                AjustesVista ajustes, const FuncionesEdicion& funciones = funcionesEdicion(),
                QWidget* padre = nullptr);

    // Feeds every widget the state's present values.
    void actualizar();
    // The lyrics translation (owned by the screen; outlives the view), whose
    // lines the lyrics view shows under the current line.
    void ponerTraduccion(TraduccionCantar* traduccion);

    // The operations of the controls (also what the tests drive).
    void playPausa();
    void buscar(double segundos);
    void cambiarSinCascos(bool activar);
    void ponerTono(int semitonos, bool recordar = true);
    void elegirModo(Modo modo);
    void verTomas();
    // The key as the controls show it.
    QString textoTono() const;

    EscenarioCantar* escenario() const { return escenario_; }
    VistaLetra* letra() const { return letra_; }
    BarraTiempo* tiempo() const { return tiempo_; }
    PanelControles* panel() const { return panel_; }
    QToolButton* practicar() const { return practicar_; }  // null without the switch
    MenuModo* modo() const { return modo_; }
    QToolButton* tomas() const { return tomas_; }
    QPushButton* volver() const { return volver_; }
    bool escuchando() const;

  private:
    TraduccionCantar* traduccion_ = nullptr;
    void guardar(const std::function<void(Ajustes&)>& cambio);
    void aviso(const QString& texto);
    PropuestasVoz propuestas() const;
    void construirAcciones(BarraSuperior& barra);
    void conectarPanel();

    EstadoCantar& estado_;
    Pantalla& pantalla_;
    BarraSuperior& barra_;
    AjustesVista ajustes_;
    const FuncionesEdicion& funciones_;

    QStackedWidget* escena_;  // song or listening
    EscenarioCantar* escenario_;
    BandaPractica* banda_ = nullptr;
    VistaLetra* letra_;
    QLabel* ecualizador_;
    BarraTiempo* tiempo_;
    PanelControles* panel_;
    QToolButton* practicar_ = nullptr;
    MenuModo* modo_;
    QToolButton* tomas_;
    QPushButton* volver_;
    bool notasPuestas_ = false;
    bool letraPuesta_ = false;
    std::size_t lineasPuestas_ = 0;
};
