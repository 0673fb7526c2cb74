/*
 * Runs the lyrics editor: the lines being edited live in edicion_, row signals change them, and
 * only saving writes them back to the song. The constructor builds the widgets, and the first
 * activation with an environment starts the ticker and defers loading the stems. Each tick copies
 * the engine's position and playing state into pos_ and sonando_, which the rest of the screen
 * reads. Actions change the model or the engine and then call reconstruir or cuadro to bring the
 * widgets up to date. Leaving goes through pedirSalida, which answers by callback, at once or
 * after a dialog.
 */
#include "pantallas/editor_letra/pantalla_editor_letra.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "comun/aviso.h"
#include "comun/barra_superior.h"
#include "comun/dialogo_escena.h"
#include "comun/errores.h"
#include "comun/escena.h"
#include "comun/iconos.h"
#include "comun/navegador.h"
#include "comun/registro_fallos.h"
#include "comun/ticker.h"
#include "comun/ventana.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/editor_letra/fila_linea.h"

namespace {

QLabel* texto(Escena::RolTexto rol, QWidget* padre) {
    auto* l = new QLabel(padre);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Escena::estilo(rol).fuente);
    return l;
}

// A dialog's panel: a title over `cuerpo`, then the buttons at the right.
QWidget* panel(const QString& titulo, QWidget* cuerpo, const std::vector<QPushButton*>& botones) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);  // the dialog's panel has its own
    v->setSpacing(16);
    QLabel* t = texto(Escena::RolTexto::titularPequeno, w);
    t->setText(titulo);
    v->addWidget(t);
    // The leave question has no body and passes null here, which leaves just the title and the
    // buttons.
    if (cuerpo) v->addWidget(cuerpo);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    for (QPushButton* b : botones) {
        // The buttons arrive without a parent; from here the panel owns them and deletes them with
        // itself.
        b->setParent(w);
        h->addWidget(b);
    }
    v->addLayout(h);
    return w;
}

QPushButton* botonTexto(const QString& t, const char* nombre) {
    auto* b = new QPushButton(t);
    b->setObjectName(QLatin1String(nombre));
    b->setProperty("variante", QStringLiteral("texto"));
    return b;
}

}  // namespace

PantallaEditorLetra::PantallaEditorLetra(Cancion cancion, QWidget* padre)
    : Pantalla(padre), cancion_(std::move(cancion)) {
    setObjectName(QStringLiteral("pantallaEditorLetra"));
    try {
        edicion_ = EdicionLetra(cancion_.letra());
    } catch (const std::exception& e) {
        // Unreadable lyrics: shown like a failed load, with nothing to edit,
        // so nothing can be saved over the file.
        const QString mensaje = textoFallo(e);
        // The failure message is kept, but the sentence around it is looked up on each call, so
        // the error follows a change of language at the next reconstruir.
        error_ = [mensaje] { return l10n::tr().noPudoAbrirCancion(mensaje); };
    }
    ticker_ = new Ticker(this, [this](double) { cuadro(); });

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto* barra = new BarraSuperior(this);
    auto* hb = barra->capa();
    titulo_ = barra->titulo();
    titulo_->installEventFilter(this);  // its width decides where the title is cut
    reproducir_ = new QToolButton(barra);
    reproducir_->setObjectName(QStringLiteral("reproducir"));
    reproducir_->setIconSize({28, 28});
    // Both icons are made once and kept, because reconstruir sets one of them on every tick that
    // brings a change.
    iconoReproducir_ = iconos::icono(iconos::Forma::reproducir, 28);
    iconoPausa_ = iconos::icono(iconos::Forma::pausa, 28);
    reproducir_->setFixedSize(44, 44);
    connect(reproducir_, &QToolButton::clicked, this,
            [this] { vigilar("editor.reproducir", [&] { alternar(); }); });
    posicion_ = new QLabel(barra);
    posicion_->setObjectName(QStringLiteral("posicion"));
    posicion_->setTextFormat(Qt::PlainText);
    posicion_->setFont(Escena::cifra(16).fuente);
    // The minimum width keeps the play button beside it from shifting as the digits of a short
    // time change.
    posicion_->setMinimumWidth(56);
    posicion_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    guardar_ = new QPushButton(barra);
    guardar_->setObjectName(QStringLiteral("guardar"));
    connect(guardar_, &QPushButton::clicked, this,
            [this] { vigilar("editor.guardar", [&] { guardar(); }); });
    hb->addWidget(reproducir_);
    hb->addWidget(posicion_);
    hb->addSpacing(8);
    hb->addWidget(guardar_);
    raiz->addWidget(barra);

    cuerpo_ = new QStackedWidget(this);
    auto* editor = new QWidget(cuerpo_);
    auto* ve = new QVBoxLayout(editor);
    ve->setContentsMargins(16, 4, 16, 8);
    ve->setSpacing(8);
    pista_ = texto(Escena::RolTexto::cuerpoMedio, editor);
    pista_->setWordWrap(true);
    pista_->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(Escena::color::sobreVariante).name()));
    lista_ = new QScrollArea(editor);
    lista_->setObjectName(QStringLiteral("lista"));
    lista_->setWidgetResizable(true);
    lista_->setFrameShape(QFrame::NoFrame);
    lista_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ve->addWidget(pista_);
    ve->addWidget(lista_, 1);
    errorTexto_ = texto(Escena::RolTexto::cuerpoGrande, cuerpo_);
    errorTexto_->setObjectName(QStringLiteral("error"));
    errorTexto_->setAlignment(Qt::AlignCenter);
    errorTexto_->setWordWrap(true);
    errorTexto_->setContentsMargins(24, 24, 24, 24);
    // The editor must be added first: reconstruir returns to it as page 0.
    cuerpo_->addWidget(editor);
    cuerpo_->addWidget(errorTexto_);
    raiz->addWidget(cuerpo_, 1);

    // Needs lista_ and edicion_ ready, and comes before reconstruir, which colours the rows made
    // here.
    construirFilas();
    connect(this, &Pantalla::activaCambio, this, [this](bool a) { alActivar(a); });
    // Closing the window asks what going back asks, so unsaved edits are
    // never dropped without a word.
    Ventana::guardarAlCerrar(
        this, [this](std::function<void(bool)> decidir) { pedirSalida(std::move(decidir)); });
    reconstruir();
}

// Asking for nucleo() can create the engine, so nucleoCreado() is checked first: closing the
// editor must not open the audio device just to pause it.
PantallaEditorLetra::~PantallaEditorLetra() {
    // Closing: the engine pauses; the stems stay loaded for the next screen.
    if (entorno_ && entorno_->nucleoCreado() && !entorno_->cerrado())
        vigilar("editor.cerrar", [&] { entorno_->nucleo().pausar(); });
}

void PantallaEditorLetra::alEncontrarEntorno(Entorno& e) {
    entorno_ = &e;
    // The tick reads the engine, so it stops as soon as the environment announces that it is
    // closing.
    connect(&e, &Entorno::cerrando, this, [this] { ticker_->detener(); });
    // Every change the environment announces shows the screen anew.
    connect(&e, &Entorno::cambiado, this, [this] { vigilar("editor", [&] { reconstruir(); }); });
}

// Returns the engine, trying to make it if there is none, and records the outcome in sinMotor_. A
// success clears the flag, which lets cuadro read again; a failure is logged and gives null, so
// callers must check the result.
Nucleo* PantallaEditorLetra::nucleo() {
    Entorno* e = entorno();
    if (!e) return nullptr;
    try {
        Nucleo& n = e->nucleo();
        sinMotor_ = false;
        return &n;
    } catch (const std::exception& err) {
        registrarFallo("editor.nucleo", err.what());
        sinMotor_ = true;
        return nullptr;
    }
}

void PantallaEditorLetra::alActivar(bool activa) {
    // iniciada_ lets the start happen once, so coming back to the screen neither reloads the stems
    // nor rewinds the song. Without an environment it returns before the flag is set, and a later
    // activation can still start it.
    if (!activa || iniciada_ || !entorno()) return;
    iniciada_ = true;
    ticker_->iniciar();
    // After the first frame, so that the screen shows before the stems load.
    QTimer::singleShot(0, this, [this] { vigilar("editor.cargar", [&] { cargar(); }); });
}

void PantallaEditorLetra::cargar() {
    Entorno* e = entorno();
    if (!e) return;
    try {
        Nucleo& n = e->nucleo();
        sinMotor_ = false;
        // The engine is shared with other screens and may still be playing, so it is silenced
        // before its stems are replaced.
        n.pausar();
        n.cargarPista(0, cancion_.ruta(QStringLiteral("instrumental.opus")));
        n.cargarPista(1, cancion_.ruta(QStringLiteral("voz.opus")));
        // The backing vocals are not played while editing.
        n.cerrarPista(2);
        // Gains, pitch, tempo and position are all set outright, since the engine may still hold
        // values from an earlier screen. The instrumental has half the gain of the voice.
        n.ganancia(0, 0.5);
        n.ganancia(1, 1.0);
        n.tono(0);
        n.tempo(1.0);
        n.buscar(0);
    } catch (const std::exception& err) {
        // If there is still no engine, making it was what failed, and the flag keeps cuadro from
        // trying again on every tick. If there is one, the failure came from a later step and the
        // ticker may go on reading.
        if (!e->nucleoCreado()) sinMotor_ = true;
        const QString mensaje = textoFallo(err);
        error_ = [mensaje] { return l10n::tr().noPudoAbrirCancion(mensaje); };
    }
    reconstruir();
}

void PantallaEditorLetra::cuadro() {
    // When no engine can be made, reading would try to open the audio device
    // sixty times a second; the play button tries again instead.
    if (sinMotor_ || !entorno_ || !entorno_->nucleoCreado()) return;
    Nucleo& n = entorno_->nucleo();
    const double pos = n.posicion();
    const bool sonando = n.reproduciendo();
    // The screen is refreshed only when something differs from the last tick. Paused at 12.5 s,
    // pos equals pos_ and nothing is redrawn.
    if (pos != pos_ || std::isnan(pos) || sonando != sonando_) {
        pos_ = pos;
        sonando_ = sonando;
        reconstruir();
    }
}

void PantallaEditorLetra::alternar() {
    // Goes through nucleo() and not entorno_, so that pressing play after a failure tries to make
    // the engine again.
    Nucleo* n = nucleo();
    if (!n) return;
    if (sonando_)
        n->pausar();
    else
        n->reproducir();
    // Reads the state back at once, so the icon changes with the click and not at the next tick.
    cuadro();
}

void PantallaEditorLetra::desde(int linea) {
    if (linea < 0 || linea >= edicion_.numLineas()) return;
    Nucleo* n = nucleo();
    if (!n) return;
    // The seek comes before play, so nothing is heard from the old position.
    n->buscar(EdicionLetra::inicioEscucha(edicion_.linea(linea)));
    n->reproducir();
    cuadro();
}

// Shifts a line's start by delta, negative for earlier. The rows from linea - 1 to linea + 1 are
// refreshed, and at the ends of the list actualizarFila ignores the index that has no row.
void PantallaEditorLetra::mover(int linea, double delta) {
    if (linea < 0 || linea >= edicion_.numLineas()) return;
    if (!edicion_.mover(linea, delta)) return;  // stopped at a bound
    // The neighbours' arrows depend on this line's start.
    for (int i = linea - 1; i <= linea + 1; ++i) actualizarFila(i);
    reconstruir();
}

void PantallaEditorLetra::empezarAqui(int linea) {
    if (linea < 0 || linea >= edicion_.numLineas()) return;
    // The target becomes a difference so that mover's bounds apply here too. With the line at 10.0
    // and playback at 12.5 the delta is 2.5; with playback at 9.0 it is -1.0.
    mover(linea, pos_ - edicion_.linea(linea).inicio);
}

void PantallaEditorLetra::editar(int linea) {
    if (linea < 0 || linea >= edicion_.numLineas()) return;
    const auto& t = l10n::tr();
    auto* campo = new QLineEdit;
    campo->setObjectName(QStringLiteral("campoLinea"));
    campo->setText(edicion_.linea(linea).texto);
    auto* cancelar = botonTexto(t.cancelar(), "cancelar");
    auto* aceptar = botonTexto(t.aceptar(), "aceptar");
    QWidget* contenido = panel(t.corregirLinea(), campo, {cancelar, aceptar});
    QPointer<PantallaEditorLetra> yo(this);
    // The answer comes later through the callback, while this method goes on to wire the buttons.
    // The line travels as an index, and the QPointer shows whether the screen is still there to
    // use it.
    DialogoEscena* d =
        DialogoEscena::abrir(this, contenido, [yo, linea](std::optional<QVariant> valor) {
            // The screen may have gone while the dialog was open.
            if (!yo) return;
            vigilar("editor.corregir", [&] {
                std::optional<QString> texto;
                // A cancelled dialog leaves texto without a value, which is not the same as
                // accepting an empty field; corregir gets to see the difference.
                if (valor) texto = valor->toString();
                if (yo->edicion_.corregir(linea, texto)) {
                    yo->actualizarFila(linea);
                    yo->reconstruir();
                }
            });
        });
    // The field is 520 pixels wide where the window has room for it.
    d->ponerAnchoContenido(kAnchoCampo);
    // The accept button and the Enter key share this path. The dialog is looked up from the field
    // when it is needed, so no pointer to it is stored.
    auto devolver = [campo] {
        if (DialogoEscena* d = DialogoEscena::de(campo)) d->cerrar(QVariant(campo->text()));
    };
    // The field is the context object, so the connection ends when the field is destroyed and the
    // lambda cannot run with a dangling pointer.
    QObject::connect(aceptar, &QPushButton::clicked, campo, devolver);
    QObject::connect(campo, &QLineEdit::returnPressed, campo, devolver);
    QObject::connect(cancelar, &QPushButton::clicked, campo, [campo] {
        if (DialogoEscena* d = DialogoEscena::de(campo)) d->cerrar();
    });
    campo->setFocus();
}

void PantallaEditorLetra::guardarOLanzar() {
    // Atomic: letra.json and then the manifest go through a temporary file
    // renamed into place, so a failure leaves the old file whole.
    cancion_.guardarLetra(edicion_.letra());
    // The saved lyrics go to the background upload; a queue-file failure
    // must not leave the editor claiming unsaved changes.
    vigilar("editor: upload queue", [&] {
        if (Entorno* e = entorno()) e->subidas().encolar(cancion_.id());
    });
    // Reached only if guardarLetra did not throw, so after a failed write edicion_ still reports
    // changes, the save button stays enabled and leaving still asks.
    edicion_.guardada();
    reconstruir();
    Aviso::mostrar(this, l10n::tr().letraGuardada());
}

void PantallaEditorLetra::guardar() {
    QString fallo;
    // Uses the same resolver as the leave question with the answer fixed to guardar, so both ways
    // of saving report a failure through fallo.
    if (!resolverSalida(
            RespuestaSalida::guardar, [this] { guardarOLanzar(); }, &fallo)) {
        // The edits stay unsaved and the failure is said, never swallowed.
        Aviso::mostrar(this, fallo);
    }
}

// Answers through decidir: at once with true when nothing is unsaved, otherwise after the dialog
// closes. The caller must be ready for both.
void PantallaEditorLetra::pedirSalida(std::function<void(bool)> decidir) {
    if (!edicion_.cambios()) {
        decidir(true);
        return;
    }
    const auto& t = l10n::tr();
    auto* descartar = botonTexto(t.descartar(), "descartar");
    auto* guardar = botonTexto(t.guardar(), "guardarSalida");
    QWidget* contenido = panel(t.guardarCambios(), nullptr, {descartar, guardar});
    QPointer<PantallaEditorLetra> yo(this);
    DialogoEscena::abrir(this, contenido, [yo, decidir](std::optional<QVariant> valor) {
        // The dialog belongs to the window and may outlive the editor: with
        // the editor its edits are gone, so nothing is left to keep and the
        // one who asked (the close waits on this answer) is let go.
        if (!yo) {
            decidir(true);
            return;
        }
        // Closing the dialog without choosing gives no value and stays ninguna. The string
        // "guardar" maps to saving, and any other value to discarding.
        RespuestaSalida r = RespuestaSalida::ninguna;
        if (valor) {
            r = valor->toString() == QLatin1String("guardar") ? RespuestaSalida::guardar
                                                              : RespuestaSalida::descartar;
        }
        QString fallo;
        const bool salir = resolverSalida(
            r, [&] { yo->guardarOLanzar(); }, &fallo);
        // The notice is for a failed save alone; staying because no answer was chosen is not a
        // failure.
        if (!salir && r == RespuestaSalida::guardar) Aviso::mostrar(yo, fallo);
        // Called last, because a true answer may close the editor and yo is still used above.
        decidir(salir);
    });
    QObject::connect(descartar, &QPushButton::clicked, descartar, [descartar] {
        if (DialogoEscena* d = DialogoEscena::de(descartar))
            d->cerrar(QVariant(QStringLiteral("descartar")));
    });
    QObject::connect(guardar, &QPushButton::clicked, guardar, [guardar] {
        if (DialogoEscena* d = DialogoEscena::de(guardar))
            d->cerrar(QVariant(QStringLiteral("guardar")));
    });
}

std::optional<QString> PantallaEditorLetra::error() const {
    if (!error_) return std::nullopt;
    return error_();
}

void PantallaEditorLetra::construirFilas() {
    auto* contenedor = new QWidget(lista_);
    auto* v = new QVBoxLayout(contenedor);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (int i = 0; i < edicion_.numLineas(); ++i) {
        auto* f = new FilaLinea(contenedor);
        // Each lambda keeps its own copy of i. Row i and line i stay paired because filas_ is
        // filled only here, in line order.
        connect(f, &FilaLinea::escuchar, this, [this, i] { vigilar("editor", [&] { desde(i); }); });
        connect(f, &FilaLinea::antes, this,
                [this, i] { vigilar("editor", [&] { mover(i, -EdicionLetra::kPaso); }); });
        connect(f, &FilaLinea::despues, this,
                [this, i] { vigilar("editor", [&] { mover(i, EdicionLetra::kPaso); }); });
        connect(f, &FilaLinea::empezarAqui, this,
                [this, i] { vigilar("editor", [&] { empezarAqui(i); }); });
        connect(f, &FilaLinea::pulsada, this, [this, i] {
            vigilar("editor", [&] {
                // The row is chosen and highlighted before the dialog opens, so the line being
                // corrected stands out behind it.
                edicion_.elegir(i);
                reconstruir();
                editar(i);
            });
        });
        // Must come before actualizarFila(i), which finds the row in filas_ and would otherwise
        // return and leave it blank.
        filas_.push_back(f);
        v->addWidget(f);
        actualizarFila(i);
    }
    // Takes the spare height, so a short list stays at the top and its rows are not stretched.
    v->addStretch(1);
    lista_->setWidget(contenedor);
}

void PantallaEditorLetra::actualizarFila(int i) {
    if (i < 0 || i >= static_cast<int>(filas_.size())) return;
    FilaLinea* f = filas_[static_cast<size_t>(i)];
    f->mostrar(edicion_.linea(i));
    // The arrows are set from the model each time, since a move of this line or a neighbour can
    // change what is possible.
    f->permitir(edicion_.puedeAdelantar(i), edicion_.puedeRetrasar(i));
}

void PantallaEditorLetra::actualizarResaltes() {
    const std::optional<int> actual = edicion_.lineaActual(pos_);
    const std::optional<int> elegida = edicion_.elegida();
    for (int i = 0; i < static_cast<int>(filas_.size()); ++i) {
        QColor c = Qt::transparent;
        if (actual && *actual == i)
            c = QColor::fromRgba(Escena::color::contenedorPrimario);
        else if (elegida && *elegida == i)
            c = QColor::fromRgba(Escena::color::contenedorMasAlto);
        filas_[static_cast<size_t>(i)]->resaltar(c);
    }
}

void PantallaEditorLetra::retraducir() {
    for (FilaLinea* f : filas_) f->retraducir();
    reconstruir();
}

void PantallaEditorLetra::ponerTitulo() {
    // A song title is outside text: a line break would draw a second line.
    QString una = tituloCompleto_;
    // Works on a copy, so tituloCompleto_ keeps the original. "A\nB" becomes "A B", and "\r\n"
    // becomes two spaces.
    una.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString visible =
        titulo_->fontMetrics().elidedText(una, Qt::ElideRight, std::max(0, titulo_->width()));
    // reconstruir comes here on each changed tick, so an equal text is not set again.
    if (titulo_->text() != visible) titulo_->setText(visible);
}

bool PantallaEditorLetra::eventFilter(QObject* o, QEvent* e) {
    if (o == titulo_ && e->type() == QEvent::Resize) ponerTitulo();
    return Pantalla::eventFilter(o, e);
}

// Brings the bar, the visible page and the highlights in line with the current state. It leaves
// the rows' texts and arrows alone, so code that changes a line must call actualizarFila as well.
void PantallaEditorLetra::reconstruir() {
    const auto& t = l10n::tr();
    QString nombre;
    // A title that cannot be read leaves nombre empty, and the rest of the screen is still
    // refreshed.
    try {
        nombre = cancion_.titulo();
    } catch (const std::exception&) {
    }
    tituloCompleto_ = t.letra(nombre);
    ponerTitulo();
    reproducir_->setIcon(sonando_ ? iconoPausa_ : iconoReproducir_);
    reproducir_->setToolTip(sonando_ ? t.pausar() : t.reproducir());
    posicion_->setText(formatoTiempo(pos_));
    guardar_->setText(t.guardar());
    guardar_->setEnabled(edicion_.cambios());
    pista_->setText(t.pulsaLineaParaCorregirlaFlechas());
    // An error takes the place of the whole list page, while the bar above stays in view.
    if (const auto e = error()) {
        errorTexto_->setText(*e);
        cuerpo_->setCurrentWidget(errorTexto_);
    } else {
        cuerpo_->setCurrentIndex(0);
    }
    actualizarResaltes();
}
