// The singing screen's controls panel: a wrapping, centred row of the play
// button, the main action, the lifeline and headphone-free switches, the
// voice menu, the difficulty list, the own-voice level, the key control and
// the speed, in that order. Fed the state's values at each rebuild
// (`poner`), which updates the widgets in place and decides which control is
// enabled; it forwards the user's input through its callbacks only (a value
// a rebuild sets never calls back).
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "comun/funciones_edicion.h"
#include "practica/modo.h"
#include "practica/voz_rapida.h"

class BotonEscena;
class BotonPlay;
class ChipConmutable;
class ControlDeslizador;
class MandoTono;
class MenuVoz;
class QComboBox;
class QPushButton;

struct ValoresPanel {
    bool escuchando = false;  // a recorded take is played back: the play button alone
    bool sonando = false;
    bool bloqueado = false;    // the take lock: a take or a pass is starting or running
    bool practicando = false;  // a phrase is being practised
    Modo modo = Modo::solo;
    bool salvavidasOn = false;
    // The translation switches, shown only when the song can be translated.
    bool puedeTraducir = false;
    bool verTraduccion = false;
    bool verPronunciacion = false;
    bool traduciendo = false;  // a request runs: both disabled, the spinner turns
    bool sinCascos = false;
    int dificultad = 1;
    double vozOriginal = 0;
    double tono = 0;
    double tempo = 1;
};

class PanelControles : public QWidget {
    Q_OBJECT
  public:
    // `registro` is where the melody lies, for the voice menu's tooltip.
    PanelControles(const FuncionesEdicion& funciones, std::optional<VozRapida> registro,
                   QWidget* padre = nullptr);

    std::function<void()> alPlayPausa;
    std::function<void()> alCantar;  // start, or stop the running take
    std::function<void()> alSalirPractica;
    std::function<void(bool)> alSalvavidas;
    std::function<void(bool)> alSinCascos;
    // A translation switch toggled: which one (pronunciation or not), and on.
    std::function<void(bool esPronunciacion, bool encendido)> alTraduccion;
    std::function<void(int)> alDificultad;
    std::function<void(double)> alVozMover;   // while dragging
    std::function<void(double)> alVozSoltar;  // released: store it
    std::function<void(double)> alTempo;

    void poner(const ValoresPanel& v);

    BotonPlay* play() const { return play_; }
    // The main action in its three forms; one is shown at a time.
    QPushButton* parar() const { return parar_; }
    QPushButton* salir() const { return salir_; }
    BotonEscena* cantar() const { return cantar_; }
    ChipConmutable* salvavidas() const { return salvavidas_; }
    ChipConmutable* sinCascos() const { return sinCascos_; }
    ChipConmutable* traduccion() const { return traduccion_; }
    ChipConmutable* pronunciacion() const { return pronunciacion_; }
    QWidget* girador() const { return girador_; }
    MenuVoz* voz() const { return voz_; }
    QComboBox* dificultad() const { return dificultad_; }
    ControlDeslizador* vozOriginal() const { return vozOriginal_; }
    MandoTono* tono() const { return tono_; }
    ControlDeslizador* velocidad() const { return velocidad_; }  // null without the switch

  private:
    BotonPlay* play_;
    QPushButton* parar_;
    QPushButton* salir_;
    BotonEscena* cantar_;
    ChipConmutable* salvavidas_;
    ChipConmutable* traduccion_;
    QWidget* girador_;
    ChipConmutable* pronunciacion_;
    ChipConmutable* sinCascos_;
    MenuVoz* voz_;
    QComboBox* dificultad_;
    ControlDeslizador* vozOriginal_;
    MandoTono* tono_;
    ControlDeslizador* velocidad_ = nullptr;
};
