/*
 * Builds the singing screen once and joins its widgets to the shared song state in both
 * directions. The controls call handlers that write the state, order the engine and, for some
 * values, store a setting; `actualizar` then copies the state back into the widgets. A two-page
 * stack shows either the song or the symbol for a take being heard. Dialog answers come back
 * through callbacks, which first check that the view and the state are still in force.
 */
#include "pantallas/cantar/vista_cantar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "comun/aviso.h"
#include "comun/barra_superior.h"
#include "comun/errores.h"
#include "comun/escena.h"
#include "comun/fondo_escena.h"
#include "comun/iconos.h"
#include "comun/pantalla.h"
#include "comun/registro_fallos.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/banda_practica.h"
#include "pantallas/cantar/barra_tiempo.h"
#include "pantallas/cantar/dialogo_nombres.h"
#include "pantallas/cantar/dialogo_tomas.h"
#include "pantallas/cantar/escenario_cantar.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/ganchos_cantar.h"
#include "pantallas/cantar/guia_tono.h"
#include "pantallas/cantar/iconos_cantar.h"
#include "pantallas/cantar/lista_tomas.h"
#include "pantallas/cantar/mando_tono.h"
#include "pantallas/cantar/menu_modo.h"
#include "pantallas/cantar/menu_voz.h"
#include "pantallas/cantar/panel_controles.h"
#include "pantallas/cantar/reparto.h"
#include "pantallas/cantar/traduccion_cantar.h"
#include "pantallas/cantar/vista_letra.h"
#include "practica/historial.h"
#include "practica/tono_ideal.h"

namespace {

// Turns the measured key into the form the voice menu takes; without a measurement there is no
// proposal.
std::optional<PropuestaTono> propuesta(const std::optional<TonoIdeal>& t) {
    if (!t) return std::nullopt;
    return PropuestaTono{t->semitonos, t->texto()};
}

}  // namespace

// `estado`, `pantalla`, `barra` and also `funciones` are kept as references, so the caller must
// keep them alive as long as the view.
VistaCantar::VistaCantar(EstadoCantar& estado, Pantalla& pantalla, BarraSuperior& barra,
                         AjustesVista ajustes, const FuncionesEdicion& funciones, QWidget* padre)
    : QWidget(padre),
      estado_(estado),
      pantalla_(pantalla),
      barra_(barra),
      ajustes_(std::move(ajustes)),
      funciones_(funciones) {
    auto* contenido = new QWidget;
    auto* capa = new QVBoxLayout(contenido);
    capa->setContentsMargins(20, 12, 20, 16);
    capa->setSpacing(10);

    // The song's stage and lyrics, or the listening symbol.
    escena_ = new QStackedWidget;
    auto* cancion = new QWidget;
    auto* capaCancion = new QVBoxLayout(cancion);
    capaCancion->setContentsMargins(0, 0, 0, 0);
    capaCancion->setSpacing(8);
    escenario_ = new EscenarioCantar;
    escenario_->setMinimumHeight(120);
    letra_ = new VistaLetra;
    letra_->setFixedHeight(150);
    // The stage has the stretch and the lyrics band a fixed height, so extra window height goes to
    // the pitch guide.
    capaCancion->addWidget(escenario_, 3);
    capaCancion->addWidget(letra_);
    ecualizador_ = new QLabel;
    ecualizador_->setAlignment(Qt::AlignCenter);
    ecualizador_->setPixmap(
        iconos::icono(iconos::Forma::ecualizador, 96, QColor::fromRgba(Escena::color::primario))
            .pixmap(96, 96));
    // The order of these two pages matters: `actualizar` picks the song as index 0 and the
    // listening symbol as index 1.
    escena_->addWidget(cancion);
    escena_->addWidget(ecualizador_);
    capa->addWidget(escena_, 1);

    tiempo_ = new BarraTiempo;
    tiempo_->alBuscar = [this](double s) { vigilar("cantar.buscar", [&] { buscar(s); }); };
    capa->addWidget(tiempo_);

    panel_ = new PanelControles(funciones_, registroMelodia(estado_.melodia.notas));
    capa->addWidget(panel_);
    conectarPanel();

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(new FondoEscena(contenido));

    // The title-bar buttons must exist before the first `actualizar`, which uses the mode, takes
    // and return buttons without a null check.
    construirAcciones(barra);
    actualizar();
}

void VistaCantar::construirAcciones(BarraSuperior& barra) {
    const auto& t = l10n::tr();
    auto accion = [](const QIcon& icono) {
        auto* b = new QToolButton;
        b->setIcon(icono);
        b->setIconSize(QSize(22, 22));
        b->setAutoRaise(true);
        b->setFixedSize(40, 40);
        return b;
    };
    if (funciones_.practicarFrase) {
        practicar_ = accion(iconos_cantar::icono(iconos_cantar::Forma::repetir, 22));
        practicar_->setToolTip(t.practicarFrase().toHtmlEscaped());
        // No phrase index is passed here, which leaves the choice of phrase to the state; the
        // practice band passes the one it wants.
        connect(practicar_, &QToolButton::clicked, this,
                [this] { vigilar("cantar.practicar", [&] { estado_.practicar(std::nullopt); }); });
        barra.capa()->addWidget(practicar_);
    }
    modo_ = new MenuModo;
    modo_->setFixedSize(40, 40);
    modo_->alElegir = [this](Modo m) { vigilar("cantar.modo", [&] { elegirModo(m); }); };
    barra.capa()->addWidget(modo_);
    tomas_ = accion(iconos_cantar::icono(iconos_cantar::Forma::tomas, 22));
    tomas_->setToolTip(t.tomasGrabadas().toHtmlEscaped());
    connect(tomas_, &QToolButton::clicked, this,
            [this] { vigilar("cantar.tomas", [&] { verTomas(); }); });
    barra.capa()->addWidget(tomas_);

    volver_ = new QPushButton(iconos::icono(iconos::Forma::atras, 18), QString());
    volver_->setProperty("variante", QStringLiteral("texto"));
    connect(volver_, &QPushButton::clicked, this,
            [this] { vigilar("cantar.volver", [&] { estado_.cargarCancion(); }); });
    barra.capa()->addWidget(volver_);
}

void VistaCantar::conectarPanel() {
    PanelControles& p = *panel_;
    p.alPlayPausa = [this] { vigilar("cantar.play", [&] { playPausa(); }); };
    p.alCantar = [this] { vigilar("cantar.cantar", [&] { estado_.cantar(); }); };
    p.alSalirPractica = [this] {
        vigilar("cantar.salirPractica", [&] { estado_.salirPractica(); });
    };
    p.alSalvavidas = [this](bool on) {
        vigilar("cantar.salvavidas", [&] {
            // The state changes before the save, so the new value holds on this screen even when
            // the settings can't be written.
            estado_.salvavidasOn = on;
            guardar([on](Ajustes& a) { a.salvavidas = on; });
            actualizar();
        });
    };
    p.alSinCascos = [this](bool on) { vigilar("cantar.sinCascos", [&] { cambiarSinCascos(on); }); };
    p.alDificultad = [this](int d) {
        vigilar("cantar.dificultad", [&] {
            estado_.dificultad = d;
            guardar([d](Ajustes& a) { a.dificultad = d; });
            actualizar();
        });
    };
    // Dragging changes the state and the engine at each step so the singer hears it. The settings
    // are written on release, in `alVozSoltar`, which spares a file write per step.
    p.alVozMover = [this](double v) {
        vigilar("cantar.voz", [&] {
            estado_.vozOriginal = v;
            estado_.gVoz = v;
            estado_.motor().ganancia(1, v);
            actualizar();
        });
    };
    p.alVozSoltar = [this](double v) {
        vigilar("cantar.voz", [&] { guardar([v](Ajustes& a) { a.vozOriginal = v; }); });
    };
    p.alTempo = [this](double v) {
        // The release repeats the last value of a drag; the core would end
        // a running take on it.
        if (v == estado_.tempo) return;
        // The tempo goes to the state and the engine but, unlike the voice level, is not stored in
        // the settings.
        vigilar("cantar.tempo", [&] {
            estado_.tempo = v;
            estado_.motor().tempo(v);
            actualizar();
        });
    };
    p.tono()->alPoner = [this](int s, bool recordar) {
        vigilar("cantar.tono", [&] { ponerTono(s, recordar); });
    };
    MenuVoz& voz = *p.voz();
    // Given as a function, not as values, so the menu can ask for the proposals as they stand at
    // that moment, including keys worked out after the panel was wired.
    voz.propuestas = [this] { return propuestas(); };
    voz.alElegirTono = [this](int s) { vigilar("cantar.tono", [&] { ponerTono(s, true); }); };
    voz.alMedirVoz = [this] {
        vigilar("cantar.miVoz", [&] {
            // Playback is paused first, so the song is not sounding when the voice screen opens.
            // Without a hook the button just pauses.
            estado_.motor().pausar();
            if (GanchosCantar::abrirMiVoz) GanchosCantar::abrirMiVoz(pantalla_);
        });
    };
}

PropuestasVoz VistaCantar::propuestas() const {
    PropuestasVoz p;
    p.grave = propuesta(estado_.tonoGrave);
    p.aguda = propuesta(estado_.tonoAguda);
    p.ideal = propuesta(estado_.ideal);
    return p;
}

bool VistaCantar::escuchando() const {
    return estado_.escuchando.has_value();
}

// Applies the change to the settings in memory and then writes them. A failed write shows a notice
// but does not undo the change in memory. Without settings nothing happens, so callers need no
// check of their own.
void VistaCantar::guardar(const std::function<void(Ajustes&)>& cambio) {
    if (!ajustes_.ajustes) return;
    cambio(*ajustes_.ajustes);
    try {
        if (ajustes_.guardar) ajustes_.guardar();
    } catch (const std::exception& e) {
        aviso(textoFallo(e));
    }
}

// Call this before the lyrics are loaded: `actualizar` attaches the extra-line source when it
// hands the lyrics over, and it does that again only when their line count changes.
void VistaCantar::ponerTraduccion(TraduccionCantar* traduccion) {
    traduccion_ = traduccion;
    traduccion_->aviso = [this](const QString& texto) { aviso(texto); };
    traduccion_->alCambiar = [this] { actualizar(); };
    panel_->alTraduccion = [this](bool esPronunciacion, bool encendido) {
        vigilar("cantar.traduccion",
                [&] { traduccion_->cambiar(esPronunciacion, encendido, estado_.letra); });
    };
    actualizar();
}

void VistaCantar::aviso(const QString& texto) {
    Aviso::mostrar(&pantalla_, texto);
}

void VistaCantar::playPausa() {
    MotorNucleo& m = estado_.motor();
    if (estado_.sonando) {
        m.pausar();
        return;
    }
    // The last 0.05 seconds count as the end, so play starts over instead of stopping at once. In
    // a song of 200 seconds, a position of 199.96 is past 199.95 and goes back to 0.
    if (estado_.pos >= estado_.duracion - 0.05) buscar(0);
    m.reproducir();
}

void VistaCantar::buscar(double segundos) {
    estado_.buscar(segundos);
    // The guide draws no frames from before the jump.
    estado_.tramas.clear();
}

void VistaCantar::cambiarSinCascos(bool activar) {
    const auto& t = l10n::tr();
    // Turning it on needs a calibrated latency; a missing callback counts as no calibration.
    // Turning it off is accepted without one.
    if (activar && !(ajustes_.latencia && ajustes_.latencia())) {
        aviso(t.paraCantarSinCascosCalibra());
        actualizar();  // the switch shows off again
        return;
    }
    guardar([activar](Ajustes& a) { a.sinCascos = activar; });
    MotorNucleo& m = estado_.motor();
    m.eco(activar);
    // Turning the mode on sets the engine's return level to 0 but leaves the stored level alone,
    // so turning it off can bring that level back. Without settings it stays at 0.
    m.retorno(activar ? 0.0 : (ajustes_.ajustes ? ajustes_.ajustes->retorno : 0.0));
    if (activar) aviso(t.sinCascosDejaMovilMicro());
    actualizar();
}

// Sets the key in the state and the engine, and stores it for this song when `recordar` is set.
// The range is -6 to 6, so a request for 9 sounds, shows and is stored as 6.
void VistaCantar::ponerTono(int semitonos, bool recordar) {
    const int s = std::clamp(semitonos, -6, 6);
    estado_.tono = s;
    estado_.motor().tono(s);
    // During a party the key remembered for the song is left as it was, whatever the turn uses.
    // The engine already has the new key here, so a failed save costs a notice and not the change.
    if (recordar && !estado_.enFiesta()) {
        try {
            estado_.historial().recordarTono(estado_.cancion().id(), s);
        } catch (const std::exception& e) {
            aviso(textoFallo(e));
        }
    }
    actualizar();
}

QString VistaCantar::textoTono() const {
    return MandoTono::textoTono(estado_.tono);
}

// Nothing changes until the dialog answers. By then the view may be destroyed or its state no
// longer in force, hence the guarded pointer and the `vigente` test.
void VistaCantar::elegirModo(Modo modo) {
    QPointer<VistaCantar> yo(this);
    DialogoNombres::elegirModo(&pantalla_, modo, estado_.nombres,
                               [yo](Modo m, DialogoNombres::Nombres n) {
                                   if (!yo || !yo->estado_.vigente()) return;
                                   vigilar("cantar.modo", [&] {
                                       // Practice is always solo: a duo or
                                       // duel leaves it first.
                                       if (m != Modo::solo && yo->estado_.frasePractica)
                                           yo->estado_.salirPractica();
                                       yo->estado_.modo = m;
                                       yo->estado_.nombres = n;
                                       yo->actualizar();
                                   });
                               });
}

void VistaCantar::verTomas() {
    const Cancion& c = estado_.cancion();
    // Joins the files in the song's `tomas` folder with what the history holds under the song's
    // id.
    const auto filas =
        ListaTomas::leer(c.ruta(QStringLiteral("tomas")), estado_.historial(), c.id());
    QPointer<VistaCantar> yo(this);
    DialogoTomas::abrir(&pantalla_, filas, [yo](std::optional<QString> ruta) {
        // No path means that no take was chosen.
        if (!ruta || !yo || !yo->estado_.vigente()) return;
        vigilar("cantar.toma", [&] {
            // Repeats the checks because the hook below may call it much later, when the view
            // could be gone. No file means there is nothing to play.
            auto reproducir = [yo](std::optional<QString> archivo) {
                if (!archivo || !yo || !yo->estado_.vigente()) return;
                vigilar("cantar.escuchar", [&] { yo->estado_.escuchar(*archivo); });
            };
            // With a hook, the take is shown first and the hook decides whether to play it;
            // otherwise it plays at once.
            if (GanchosCantar::verToma)
                GanchosCantar::verToma(yo->pantalla_, yo->estado_, *ruta, reproducir);
            else
                reproducir(*ruta);
        });
    });
}

// Safe to call at each rebuild: notes and lyrics are handed over when their counts change, while
// position, points and switches are set each time. It reads the state and does not write it, so
// calling it twice gives the same screen.
void VistaCantar::actualizar() {
    const EstadoCantar& e = estado_;
    const auto& t = l10n::tr();
    // An armed take locks the controls just like a running one, so nothing can change between the
    // request and the start.
    const bool bloqueo = e.tomaPedida || e.tomaActiva;
    const bool practicando = e.frasePractica.has_value();
    const bool oyendo = e.escuchando.has_value();

    // Title bar: the song, or the take being listened to with the way back.
    QString titulo;
    // Reading the title can throw; the bar then shows an empty title and the rest of the screen is
    // still updated.
    try {
        titulo = e.cancion().titulo();
    } catch (const std::exception&) {
    }
    barra_.titulo()->setText(oyendo ? t.tuToma(titulo) : titulo);
    // A button takes a single `&` as a shortcut mark, so it is doubled to be shown as a character.
    volver_->setText(QString(t.volverCancion()).replace('&', QStringLiteral("&&")));
    volver_->setVisible(oyendo);
    if (practicar_) {
        practicar_->setVisible(!oyendo);
        practicar_->setEnabled(!bloqueo);
    }
    modo_->setVisible(!oyendo);
    // The mode menu stays open to use in practice even with a take running, because choosing a duo
    // or duel is also a way out of practice. Outside practice a take locks it.
    modo_->poner(e.modo, !bloqueo || practicando);
    tomas_->setVisible(!oyendo);

    escena_->setCurrentIndex(oyendo ? 1 : 0);
    if (!oyendo) {
        GuiaTono& guia = *escenario_->guia();
        // The flag forces the first handover even for an empty melody. After that a change is
        // noticed by the number of notes alone, so the melody must not be swapped for another of
        // equal length.
        if (!notasPuestas_ || guia.notas().size() != e.melodia.notas.size()) {
            guia.ponerNotas(e.melodia.notas);
            notasPuestas_ = true;
        }
        guia.poner(e.tramas, e.pos, e.tono);
        if (!letraPuesta_ || lineasPuestas_ != e.letra.lineas.size()) {
            // The extra-line source (pronunciation, translation) answers
            // from memory: no file is read per frame.
            VistaLetra::ExtraLinea extra;
            if (traduccion_) {
                traduccion_->iniciar(e.letra);
                // The source reads the switches each time the lyrics view asks, so toggling one
                // needs no new handover of the lyrics. It holds a bare pointer, which relies on
                // the translation outliving the view.
                extra = [t = traduccion_](int i) { return t->extraLinea(i); };
            }
            letra_->ponerLetra(e.letra, std::move(extra));
            letraPuesta_ = true;
            lineasPuestas_ = e.letra.lineas.size();
        }
        std::optional<Reparto> reparto;
        // Solo passes no split of the phrases; the other modes pass the names together with the
        // phrases and their lines.
        if (e.modo != Modo::solo)
            reparto = Reparto{e.nombres, e.melodia.frases, e.melodia.lineaFrase};
        letra_->poner(e.pos, std::move(reparto));

        if (practicando) {
            // The band is made when practice first shows, not in the constructor.
            if (!banda_) {
                banda_ = new BandaPractica;
                banda_->alIrA = [this](int i) {
                    vigilar("cantar.frase", [&] { estado_.practicar(i); });
                };
                escenario_->ponerBanda(banda_);
            }
            const int f = *e.frasePractica;
            banda_->poner(f, static_cast<int>(e.melodia.frases.size()), e.textoFrase(f),
                          e.textoBanda());
        } else if (banda_) {
            // The stage drops the band and the pointer is cleared, so the next practice builds a
            // new one instead of reusing this one.
            escenario_->ponerBanda(nullptr);
            banda_ = nullptr;
        }
        // The points go to the stage during a take outside practice. A score of 0 is still passed
        // as a value, which differs from passing none.
        escenario_->poner(e.salvavidas.activo,
                          bloqueo && !practicando ? std::optional<int>(e.puntos) : std::nullopt);
    }
    // Outside the song branch because the time bar also serves a take being heard.
    tiempo_->poner(e.pos, e.duracion);

    ValoresPanel v;
    v.escuchando = oyendo;
    v.sonando = e.sonando;
    v.bloqueado = bloqueo;
    v.practicando = practicando;
    v.modo = e.modo;
    v.salvavidasOn = e.salvavidasOn;
    // The wait for loaded lyrics matters: `puedeTraducir` keeps its first answer, and asking with
    // empty lyrics would fix it too early. Until then the panel gets the default values.
    if (traduccion_ && !e.letra.lineas.empty()) {
        v.puedeTraducir = traduccion_->puedeTraducir(e.letra);
        v.verTraduccion = traduccion_->verTraduccion();
        v.verPronunciacion = traduccion_->verPronunciacion();
        v.traduciendo = traduccion_->traduciendo();
    }
    // Taken from the settings and not from the state, which is why a refused switch falls back to
    // off at the next update.
    v.sinCascos = ajustes_.ajustes && ajustes_.ajustes->sinCascos;
    v.dificultad = e.dificultad;
    v.vozOriginal = e.vozOriginal;
    v.tono = e.tono;
    v.tempo = e.tempo;
    panel_->poner(v);
}
