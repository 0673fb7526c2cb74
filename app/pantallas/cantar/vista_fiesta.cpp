/*
 * Shows a party turn on the big screen and turns play and end commands into the right step for the
 * turn's phase. `actualizar` picks the error page or the body and copies the state and the current
 * turn into the widgets. The buttons and the keys share `playPausa` and `terminarTurno`, which
 * tell apart a paused turn, an armed or running take and plain playback. The buttons take no
 * focus, so Space and Escape stay with the view.
 */
#include "pantallas/cantar/vista_fiesta.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "comun/escena.h"
#include "comun/formulario.h"
#include "comun/iconos.h"
#include "comun/registro_fallos.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/chip_conmutable.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/guia_tono.h"
#include "pantallas/cantar/iconos_cantar.h"
#include "pantallas/cantar/mando_tono.h"
#include "pantallas/cantar/vista_letra.h"
#include "pantallas/fiesta/vista_qr.h"

namespace {

constexpr int kMaxPuntos = 10000;
constexpr int kLadoQr = 96;

// Makes a label that shows text literally, so a guest's name with markup in it is not rendered,
// and that lets mouse events through to what lies beneath. The colour is written without its
// alpha.
QLabel* etiqueta(QWidget* padre, const QFont& fuente, QRgb color, const char* nombre) {
    auto* l = new QLabel(padre);
    l->setObjectName(QString::fromLatin1(nombre));
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    l->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgba(color).name()));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QFont grande(qreal px, bool negrita) {
    QFont f = Escena::estilo(Escena::RolTexto::displayPequeno).fuente;
    f.setPixelSize(static_cast<int>(px));
    f.setWeight(negrita ? QFont::Bold : QFont::Normal);
    return f;
}

}  // namespace

// Text grows with the window height from a base of 540 pixels: 1080 gives 2, anything up to 540
// gives 1, and from 1404 it stays at 2.6.
double VistaFiesta::escalaLetra(int alto) {
    return std::clamp(alto / 540.0, 1.0, 2.6);
}

int VistaFiesta::puntosTurno(const EstadoCantar& e) {
    // While a take runs the state's points already hold the kept takes'.
    if (e.tomaActiva) return e.puntos;
    // Adds the kept takes in a wide integer and then limits the sum. Takes of 4000, 3500 and 3000
    // make 10500 and show as 10000; no takes show 0.
    long long total = 0;
    for (const Resultado& r : e.tomasTurno) total += r.total;
    return static_cast<int>(std::clamp<long long>(total, 0, kMaxPuntos));
}

VistaFiesta::VistaFiesta(EstadoCantar& estado, std::function<void()> salir, QWidget* padre)
    : QWidget(padre), estado_(estado), salir_(std::move(salir)) {
    setObjectName(QStringLiteral("vistaFiesta"));
    // The view must be able to hold the focus, or `keyPressEvent` would not get the keys.
    setFocusPolicy(Qt::StrongFocus);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    pila_ = new QStackedWidget(this);
    raiz->addWidget(pila_);

    // Added first, so the stack starts on this page until `actualizar` chooses one. The
    // constructor fills in no values itself.
    error_ = new QLabel(pila_);
    error_->setObjectName(QStringLiteral("errorFiesta"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    error_->setContentsMargins(24, 24, 24, 24);
    pila_->addWidget(error_);

    cuerpo_ = new QWidget(pila_);
    pila_->addWidget(cuerpo_);
    auto* v = new QVBoxLayout(cuerpo_);
    v->setContentsMargins(24, 16, 24, 16);
    v->setSpacing(8);

    // Stage: the guide with the singer, the key, the points, the lifeline
    // and the pause text over it (one grid cell, aligned within it).
    auto* escenario = new QWidget(cuerpo_);
    auto* g = new QGridLayout(escenario);
    g->setContentsMargins(0, 0, 0, 0);
    // Created before the widgets that share its cell, so they are drawn over it.
    guia_ = new GuiaTono(escenario);
    guia_->ponerFondo(QColor::fromRgba(Escena::color::superficie));
    guia_->setMinimumSize(0, 0);
    // Ignoring the guide's and the lyrics' own height hints lets the stretch factors decide: of
    // 900 spare pixels the stage gets 500 and the lyrics 400.
    guia_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    g->addWidget(guia_, 0, 0);
    auto* arriba = new QWidget(escenario);
    arriba->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* va = new QVBoxLayout(arriba);
    va->setContentsMargins(8, 8, 8, 8);
    va->setSpacing(2);
    nombre_ = etiqueta(arriba, grande(44, true), Escena::color::primario, "cantaFiesta");
    tono_ = etiqueta(arriba, grande(22, false), Escena::color::sobreVariante, "tonoFiesta");
    va->addWidget(nombre_);
    va->addWidget(tono_);
    g->addWidget(arriba, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    puntos_ = etiqueta(escenario, Escena::cifra(88).fuente, Escena::color::sobreSuperficie,
                       "puntosFiesta");
    puntos_->setContentsMargins(8, 0, 8, 0);
    g->addWidget(puntos_, 0, 0, Qt::AlignTop | Qt::AlignRight);
    salvavidas_ =
        new ChipConmutable(iconos_cantar::icono(iconos_cantar::Forma::salvavidas, 22,
                                                QColor::fromRgba(Escena::color::terciario)),
                           l10n::tr().salvavidas(), false, escenario);
    salvavidas_->setObjectName(QStringLiteral("salvavidasFiesta"));
    salvavidas_->setAttribute(Qt::WA_TransparentForMouseEvents);
    salvavidas_->setFocusPolicy(Qt::NoFocus);
    g->addWidget(salvavidas_, 0, 0, Qt::AlignBottom | Qt::AlignLeft);
    pausa_ = etiqueta(escenario, grande(96, true), Escena::color::sobreSuperficie, "pausaFiesta");
    g->addWidget(pausa_, 0, 0, Qt::AlignCenter);
    v->addWidget(escenario, 5);

    letra_ = new VistaLetra(cuerpo_);
    letra_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    v->addWidget(letra_, 4);

    progreso_ = new QProgressBar(cuerpo_);
    progreso_->setObjectName(QStringLiteral("progresoFiesta"));
    progreso_->setRange(0, 1000);
    progreso_->setTextVisible(false);
    progreso_->setFixedHeight(4);
    v->addWidget(progreso_);

    auto* fila = new QHBoxLayout;
    fila->setSpacing(12);
    auto* lineas = new QVBoxLayout;
    lineas->setSpacing(2);
    titulo_ = etiqueta(cuerpo_, Escena::estilo(Escena::RolTexto::tituloGrande).fuente,
                       Escena::color::sobreSuperficie, "tituloFiesta");
    proximo_ = etiqueta(cuerpo_, Escena::estilo(Escena::RolTexto::cuerpoGrande).fuente,
                        Escena::color::sobreVariante, "proximoFiesta");
    for (QLabel* l : {titulo_, proximo_}) {
        // A long title must not widen the window: the label accepts the width it is given and
        // `cortar` shortens the text to fit.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lineas->addWidget(l);
    }
    fila->addLayout(lineas, 1);
    play_ = new QToolButton(cuerpo_);
    play_->setObjectName(QStringLiteral("playFiesta"));
    play_->setAutoRaise(true);
    play_->setIconSize(QSize(32, 32));
    play_->setFocusPolicy(Qt::NoFocus);
    connect(play_, &QToolButton::clicked, this,
            [this] { vigilar("fiesta.play", [&] { playPausa(); }); });
    fila->addWidget(play_);
    terminar_ = formulario::botonTexto(QString());
    terminar_->setObjectName(QStringLiteral("terminarFiesta"));
    terminar_->setFocusPolicy(Qt::NoFocus);
    connect(terminar_, &QPushButton::clicked, this,
            [this] { vigilar("fiesta.terminar", [&] { terminarTurno(); }); });
    fila->addWidget(terminar_);
    // The extra space adds to the row's own spacing: 12 plus 4 makes the 16 wanted here.
    fila->addSpacing(16 - fila->spacing());
    pideTuya_ = etiqueta(cuerpo_, Escena::estilo(Escena::RolTexto::tituloMedio).fuente,
                         Escena::color::sobreSuperficie, "pideTuya");
    fila->addWidget(pideTuya_);
    fila->addSpacing(8 - fila->spacing());
    qr_ = new VistaQr(QString(), kLadoQr, cuerpo_);
    qr_->setObjectName(QStringLiteral("qrFiesta"));
    fila->addWidget(qr_);
    v->addLayout(fila);
}

// Shortens the text to the label's present width and keeps the whole text in the tooltip. The
// tooltip is escaped because Qt would otherwise render text that looks like markup.
void VistaFiesta::cortar(QLabel* etiqueta, const QString& texto) {
    const QString consejo = texto.toHtmlEscaped();
    if (etiqueta->toolTip() != consejo) etiqueta->setToolTip(consejo);
    // At least 1, as a label not yet laid out may have no useful width; the text is cut again at
    // the next update.
    const int ancho = std::max(1, etiqueta->width());
    etiqueta->setText(etiqueta->fontMetrics().elidedText(texto, Qt::ElideRight, ancho));
}

void VistaFiesta::actualizar() {
    const auto& t = l10n::tr();
    const EstadoCantar& e = estado_;
    if (e.error) {
        error_->setText(*e.error);
        pila_->setCurrentWidget(error_);
        // The body keeps its old values while an error shows, so nothing below reads a song that
        // failed to open.
        return;
    }
    pila_->setCurrentWidget(cuerpo_);
    // May be null. The name is then empty, and there is no next singer and no address.
    TurnoCantar* turno = e.turno();

    if (!notasPuestas_ || guia_->notas().size() != e.melodia.notas.size()) {
        guia_->ponerNotas(e.melodia.notas);
        notasPuestas_ = true;
    }
    guia_->poner(e.tramas, e.pos, e.tono);
    nombre_->setText(t.canta(turno ? turno->nombre() : QString()));
    // The key line appears just for a shifted key; at 0 it is hidden and its old text stays
    // unused.
    tono_->setVisible(e.tono != 0);
    if (e.tono != 0) tono_->setText(t.tono() + QStringLiteral(": ") + MandoTono::textoTono(e.tono));
    puntos_->setText(QString::number(puntosTurno(e)));
    salvavidas_->ponerEtiqueta(t.salvavidas());
    salvavidas_->setVisible(e.salvavidas.activo);
    // A paused turn's take has ended: the text stays until it resumes.
    const bool enPausa =
        (!e.sonando && (e.tomaPedida || e.tomaActiva)) || (e.turnoPausado && !e.sonando);
    pausa_->setText(t.pausa());
    // Silence alone is not a pause: with no take armed or running and the turn not paused, the
    // text stays hidden.
    pausa_->setVisible(enPausa);

    if (!letraPuesta_ || lineasPuestas_ != e.letra.lineas.size()) {
        // The party view gives no source of extra lines, so no translation or pronunciation shows
        // under the lyrics.
        letra_->ponerLetra(e.letra, {});
        letraPuesta_ = true;
        lineasPuestas_ = e.letra.lineas.size();
    }
    // Measured on the whole window, not this widget, and passed on when it differs from the last
    // scale used.
    const double escala = escalaLetra(window()->height());
    if (escala != escala_) {
        escala_ = escala;
        letra_->ponerEscala(escala_);
    }
    letra_->poner(e.pos, std::nullopt);

    // A duration of 0, before the song is loaded, gives an empty bar instead of a division by
    // zero. Adding 0.5 rounds to the nearest step: second 2 of 3 gives 667 of 1000.
    const double fraccion = e.duracion > 0 ? std::clamp(e.pos / e.duracion, 0.0, 1.0) : 0.0;
    progreso_->setValue(static_cast<int>(fraccion * 1000 + 0.5));

    QString titulo;
    try {
        titulo = e.cancion().titulo();
    } catch (const std::exception&) {
        // A manifest without a title: the load shows the fault.
    }
    cortar(titulo_, titulo);
    const auto proximo = turno ? turno->proximo() : std::nullopt;
    cortar(proximo_,
           proximo ? t.despues(proximo->nombre, proximo->titulo) : t.nadieMasColaApuntate());

    // Set only on a change: a new icon or text lays the row out again.
    if (play_->property("sonando") != QVariant(e.sonando) || play_->icon().isNull()) {
        // The property remembers which icon is set. It is unset on the first call, so the
        // comparison fails and the icon gets made.
        play_->setProperty("sonando", e.sonando);
        play_->setIcon(
            iconos::icono(e.sonando ? iconos::Forma::pausa : iconos::Forma::reproducir, 32));
    }
    const QString pausaEspacio = t.pausaEspacio().toHtmlEscaped();
    if (play_->toolTip() != pausaEspacio) play_->setToolTip(pausaEspacio);
    // The `&` is doubled so the button shows it. The comparison uses the doubled form too, since
    // that is what `text()` returns.
    const QString terminar = QString(t.terminarEsc()).replace('&', QStringLiteral("&&"));
    if (terminar_->text() != terminar) terminar_->setText(terminar);

    const auto direccion = turno ? turno->direccion() : std::nullopt;
    pideTuya_->setText(t.pideTuya());
    // Without an address the invitation and its code are both hidden, and the code keeps its last
    // text.
    pideTuya_->setVisible(direccion.has_value());
    qr_->setVisible(direccion.has_value());
    if (direccion) qr_->setTexto(*direccion);
}

void VistaFiesta::playPausa() {
    EstadoCantar& e = estado_;
    if (!e.vigente() || e.error) return;
    // Tested first because a paused turn no longer has a take: the checks below would treat it as
    // plain playback and start the song without resuming the turn.
    if (e.turnoPausado) {
        e.orden(OrdenTurno::seguir);
        return;
    }
    // An armed or running take is paused by an order to the state, not by pausing the engine
    // directly, so the turn itself is paused as well.
    if (e.tomaActiva || e.tomaPedida) {
        e.orden(OrdenTurno::pausa);
        return;
    }
    // With no take at stake the engine is simply started or paused.
    if (e.sonando)
        e.motor().pausar();
    else
        e.motor().reproducir();
}

// Ends the turn in the way its phase needs. The error case comes before the `vigente` test so that
// a failed song can still be left.
void VistaFiesta::terminarTurno() {
    EstadoCantar& e = estado_;
    if (e.error) {
        // The song never opened: nothing to score, and no title bar to
        // leave by.
        if (salir_) salir_();
        return;
    }
    if (!e.vigente()) return;
    // The take has already ended, so no later frame would bring its end; the turn is closed
    // directly.
    if (e.turnoPausado) {
        e.terminarTurnoPausado();
        return;
    }
    if (e.tomaPedida && !e.tomaActiva) {
        // Armed but not yet running: no take end would ever come.
        e.orden(OrdenTurno::pausa);
        // This call closes a paused turn, so the pause order has to come before it.
        e.terminarTurnoPausado();
        return;
    }
    // The take's end, seen by the next frame, scores the turn. Without a
    // take this only pauses.
    e.motor().tomaParar();
    e.motor().pausar();
}

void VistaFiesta::keyPressEvent(QKeyEvent* ev) {
    // Keypad keys count as plain ones. With Ctrl, Alt or Shift held, the key goes on to the base
    // class.
    if (ev->modifiers() == Qt::NoModifier || ev->modifiers() == Qt::KeypadModifier) {
        if (ev->key() == Qt::Key_Space) {
            vigilar("fiesta.espacio", [&] { playPausa(); });
            ev->accept();
            return;
        }
        if (ev->key() == Qt::Key_Escape) {
            vigilar("fiesta.escape", [&] { terminarTurno(); });
            ev->accept();
            return;
        }
    }
    // The base class ignores keys it does not use, which lets the parent widget have them.
    QWidget::keyPressEvent(ev);
}

void VistaFiesta::resizeEvent(QResizeEvent* ev) {
    QWidget::resizeEvent(ev);
    // The lyrics scale depends on the window height and the shortened titles on their width, so
    // both are worked out again after a resize.
    vigilar("fiesta.tamano", [&] { actualizar(); });
}
