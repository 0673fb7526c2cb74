/*
 * Builds the row of singing controls once and afterwards only updates it in place. The constructor
 * makes each widget, ties its signal or callback to one of the panel's std::function members and
 * adds it to the wrapping layout, so the order of the addWidget calls is the order on screen.
 * Values come in through `poner`, which rewrites texts, checked states, enabling and visibility
 * from one ValoresPanel. The voice menu and the key control get their values the same way, but
 * their own callbacks are not set here; the accessors give the owner the widgets.
 */
#include "pantallas/cantar/panel_controles.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "comun/boton_escena.h"
#include "comun/escena.h"
#include "comun/formulario.h"
#include "comun/iconos.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/boton_play.h"
#include "pantallas/cantar/capa_fluida.h"
#include "pantallas/cantar/chip_conmutable.h"
#include "pantallas/cantar/control_deslizador.h"
#include "pantallas/cantar/iconos_cantar.h"
#include "pantallas/cantar/mando_tono.h"
#include "pantallas/cantar/menu_voz.h"
#include "pantallas/preparar/girador.h"

namespace {

// Rounds to the nearest whole percent: 0.856 becomes 85.6 and shows as "86 %".
QString porcentaje(double v) {
    return QStringLiteral("%1 %").arg(std::lround(v * 100));
}

// Returned without a text: `poner` writes it in the current language. The caller adds the button
// to the layout.
QPushButton* botonLleno(const QIcon& icono, const QString& fondo, const QString& texto) {
    auto* b = new QPushButton(icono, QString());
    b->setIconSize(QSize(18, 18));
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    // Both %1 places take `fondo`, so the button keeps its colour under the mouse.
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:"
                                    "12px;padding:0 18px;font-weight:600;}"
                                    "QPushButton:hover{background:%1;}")
                         .arg(fondo, texto));
    return b;
}

}  // namespace

PanelControles::PanelControles(const FuncionesEdicion& funciones, std::optional<VozRapida> registro,
                               QWidget* padre)
    : QWidget(padre) {
    auto* capa = new CapaFluida(16, 8, this);

    play_ = new BotonPlay;
    connect(play_, &QAbstractButton::clicked, this, [this] {
        // The callback is looked up at the click, so the owner can set it after the constructor
        // has returned; while it is unset, a click does nothing. The other lambdas here follow the
        // same pattern.
        if (alPlayPausa) alPlayPausa();
    });
    capa->addWidget(play_);

    parar_ = botonLleno(iconos_cantar::icono(iconos_cantar::Forma::parar, 18, Qt::white),
                        QColor::fromRgba(Escena::color::error).name(), QStringLiteral("#ffffff"));
    connect(parar_, &QPushButton::clicked, this, [this] {
        // Stopping calls the same callback as starting. The receiver has to tell them apart by its
        // own state; `poner` never shows both buttons at once.
        if (alCantar) alCantar();
    });
    salir_ = botonLleno(iconos::icono(iconos::Forma::cruz, 18),
                        QColor::fromRgba(Escena::color::contenedorMasAlto).name(),
                        QColor::fromRgba(Escena::color::sobreSuperficie).name());
    connect(salir_, &QPushButton::clicked, this, [this] {
        if (alSalirPractica) alSalirPractica();
    });
    cantar_ = new BotonEscena(
        iconos::icono(iconos::Forma::microfono, 18, QColor::fromRgba(Escena::color::sobrePrimario)),
        QString());
    connect(cantar_, &QAbstractButton::clicked, this, [this] {
        if (alCantar) alCantar();
    });
    capa->addWidget(parar_);
    capa->addWidget(salir_);
    capa->addWidget(cantar_);

    salvavidas_ =
        new ChipConmutable(iconos_cantar::icono(iconos_cantar::Forma::salvavidas, 18), QString());
    // `clicked` comes from the user only; the checked state itself follows
    // the state at the next rebuild.
    connect(salvavidas_, &QAbstractButton::clicked, this, [this](bool marcado) {
        if (alSalvavidas) alSalvavidas(marcado);
    });
    capa->addWidget(salvavidas_);

    traduccion_ =
        new ChipConmutable(iconos_cantar::icono(iconos_cantar::Forma::traducir, 18), QString());
    connect(traduccion_, &QAbstractButton::clicked, this, [this](bool marcado) {
        // The first argument tells the two switches apart: false for the translation, true for the
        // pronunciation further down.
        if (alTraduccion) alTraduccion(false, marcado);
    });
    capa->addWidget(traduccion_);
    girador_ = new Girador(16);
    girador_->setObjectName(QStringLiteral("giradorTraduccion"));
    girador_->setVisible(false);
    capa->addWidget(girador_);
    pronunciacion_ =
        new ChipConmutable(iconos_cantar::icono(iconos_cantar::Forma::hablar, 18), QString());
    connect(pronunciacion_, &QAbstractButton::clicked, this, [this](bool marcado) {
        if (alTraduccion) alTraduccion(true, marcado);
    });
    capa->addWidget(pronunciacion_);

    sinCascos_ =
        new ChipConmutable(iconos_cantar::icono(iconos_cantar::Forma::altavoz, 18), QString());
    connect(sinCascos_, &QAbstractButton::clicked, this, [this](bool marcado) {
        if (alSinCascos) alSinCascos(marcado);
    });
    capa->addWidget(sinCascos_);

    voz_ = new MenuVoz(funciones.controlTono, registro);
    capa->addWidget(voz_);

    // The theme's drop-down list, which also looks disabled during a take.
    dificultad_ = formulario::lista();
    // The number of entries is fixed here for the panel's life, with empty texts that `poner`
    // fills in. It also bounds the index that `poner` may select.
    for (int i = 0; i < (funciones.dificultadExperto ? 3 : 2); ++i) dificultad_->addItem(QString());
    // `activated` comes from a user's choice only, even when the same entry is picked again;
    // setting the index from code does not emit it.
    connect(dificultad_, &QComboBox::activated, this, [this](int i) {
        if (alDificultad) alDificultad(i);
    });
    capa->addWidget(dificultad_);

    // Fine steps for a level without steps of its own.
    vozOriginal_ = new ControlDeslizador(0, 1, 1000);
    vozOriginal_->alMover = [this](double v) {
        if (alVozMover) alVozMover(v);
    };
    // The final value goes out as a move first and as a release second, so the level applied last
    // is also the one to store.
    vozOriginal_->alSoltar = [this](double v) {
        if (alVozMover) alVozMover(v);
        if (alVozSoltar) alVozSoltar(v);
    };
    capa->addWidget(vozOriginal_);

    tono_ = new MandoTono(funciones.controlTono);
    capa->addWidget(tono_);

    if (funciones.controlVelocidad) {
        // From half to one and a half times the speed in 20 steps, so one step is 0.05, or 5 % on
        // the label. Without the switch the pointer stays null.
        velocidad_ = new ControlDeslizador(0.5, 1.5, 20);
        velocidad_->alMover = [this](double v) {
            if (alTempo) alTempo(v);
        };
        // Speed has no callback of its own for the release: the last value goes the same way as
        // the ones while dragging.
        velocidad_->alSoltar = [this](double v) {
            if (alTempo) alTempo(v);
        };
        capa->addWidget(velocidad_);
    }
    // Has to stay last: `poner` uses the widgets without a null check, except for the speed
    // control.
    poner(ValoresPanel{});
}

// Everything is derived from `v` and nothing from the call before, so a caller must fill in the
// whole struct each time: a field left at its default resets its control.
void PanelControles::poner(const ValoresPanel& v) {
    const auto& t = l10n::tr();
    play_->ponerSonando(v.sonando);
    play_->setVisible(true);
    // False while a recorded take is played back. Each control below except the play button
    // includes it in its visibility.
    const bool resto = !v.escuchando;

    // The main action: stop a take, leave practice, or start a take.
    const bool detener = v.bloqueado && !v.practicando;
    parar_->setText(t.parar());
    salir_->setText(t.salirPractica());
    const QString cantar = v.modo == Modo::duo     ? t.cantarDuo()
                           : v.modo == Modo::duelo ? t.empezarDuelo()
                                                   : t.cantar();
    cantar_->ponerEtiqueta(cantar);
    // One width for starting and stopping: the centred row does not move
    // when a take starts or ends.
    const int ancho = std::max(parar_->sizeHint().width(), cantar_->anchoPara(cantar));
    // Set again at each call because both texts follow the language and the start text also
    // follows the mode. The button for leaving practice keeps its own width.
    parar_->setMinimumWidth(ancho);
    cantar_->setMinimumWidth(ancho);
    // Outside playback exactly one of the three shows. The lock without practice gives stop;
    // practice gives leave, even with the lock on; anything else gives start.
    parar_->setVisible(resto && detener);
    salir_->setVisible(resto && v.practicando);
    cantar_->setVisible(resto && !detener && !v.practicando);

    salvavidas_->ponerEtiqueta(t.salvavidas());
    salvavidas_->setToolTip(t.siTePierdesVozOriginal().toHtmlEscaped());
    salvavidas_->setChecked(v.salvavidasOn);
    salvavidas_->setVisible(resto);

    // Neither is touched by a running take.
    const bool traducir = resto && v.puedeTraducir;
    traduccion_->ponerEtiqueta(t.traduccionAutomatica());
    traduccion_->setToolTip(t.letraTraducidaTuIdiomaDebajo().toHtmlEscaped());
    traduccion_->setChecked(v.verTraduccion);
    traduccion_->setEnabled(!v.traduciendo);
    traduccion_->setVisible(traducir);
    // The spinner goes with the switches: a running request shows nothing for a song that cannot
    // be translated.
    girador_->setVisible(traducir && v.traduciendo);
    pronunciacion_->ponerEtiqueta(t.pronunciacion());
    pronunciacion_->setToolTip(t.comoDiceCadaLineaEscrito().toHtmlEscaped());
    pronunciacion_->setChecked(v.verPronunciacion);
    pronunciacion_->setEnabled(!v.traduciendo);
    pronunciacion_->setVisible(traducir);

    sinCascos_->ponerEtiqueta(t.sinCascos());
    sinCascos_->setToolTip(t.musicaAltavozRestaMicroPara().toHtmlEscaped());
    sinCascos_->setChecked(v.sinCascos);
    // Locked during a take, like the difficulty below; the lifeline above stays usable.
    sinCascos_->setEnabled(!v.bloqueado);
    sinCascos_->setVisible(resto);

    voz_->poner(v.tono, v.bloqueado);
    voz_->setVisible(resto);

    {
        // Keeps the list silent while its texts and index are rewritten, since that is no user
        // input. The block ends with the braces.
        const QSignalBlocker bloqueo(dificultad_);
        const QString nombres[3] = {t.facil(), t.normal(), t.experto()};
        for (int i = 0; i < dificultad_->count(); ++i) dificultad_->setItemText(i, nombres[i]);
        // A level the list lacks falls to the nearest one: with two entries, 2 becomes 1, and a
        // negative value becomes 0.
        dificultad_->setCurrentIndex(std::clamp(v.dificultad, 0, dificultad_->count() - 1));
    }
    dificultad_->setEnabled(!v.bloqueado);
    dificultad_->setVisible(resto);

    vozOriginal_->poner(v.vozOriginal,
                        t.vozOriginal() + QStringLiteral(": ") + porcentaje(v.vozOriginal));
    vozOriginal_->setVisible(resto);

    tono_->poner(v.tono, v.bloqueado);
    tono_->setVisible(resto);

    // Null when the constructor made no speed control.
    if (velocidad_) {
        velocidad_->poner(v.tempo, t.velocidad() + QStringLiteral(": ") + porcentaje(v.tempo));
        velocidad_->setVisible(resto);
    }
}
