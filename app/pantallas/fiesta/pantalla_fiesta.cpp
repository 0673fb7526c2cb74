/*
 * Paints the party model and turns clicks and keys into calls on it. Model changes come back
 * through redibujar, which shows one of three pages: the error, a busy bar or the party body. That
 * body is built once per layout and text scale and then refilled in place, so the widget pointers
 * refer to the newest build. The first activation opens the party. Losing activation closes it
 * only when the screen has left the navigator's stack, so a singing screen on top leaves it
 * running.
 */
#include "pantallas/fiesta/pantalla_fiesta.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "comun/aviso.h"
#include "comun/barra_superior.h"
#include "comun/boton_escena.h"
#include "comun/dialogo_escena.h"
#include "comun/escena.h"
#include "comun/formulario.h"
#include "comun/iconos.h"
#include "comun/navegador.h"
#include "comun/registro_fallos.h"
#include "comun/ventana.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "pantallas/fiesta/dialogo_apuntar.h"
#include "pantallas/fiesta/turno_fiesta.h"
#include "pantallas/fiesta/vista_qr.h"

namespace {

// The comparison is strict: a screen 900 wide still gets the single column, and 901 gets two.
constexpr int kAnchoAmplio = 900;
constexpr int kMargen = 24;

// Qt buttons read a single ampersand as a shortcut mark, so "Ana & Luis" must be passed as "Ana &&
// Luis" to show as typed. Labels and tooltips do not go through here.
QString sinAtajo(QString texto) {
    return texto.replace('&', QStringLiteral("&&"));
}

// Plain text is forced because guests' names and song titles end up in these labels: a name typed
// as "<b>Ana</b>" must show its brackets instead of turning bold. Pass false for `ajustar` where
// the text has to stay on one line.
QLabel* etiqueta(const QString& texto, const QFont& fuente, QWidget* padre, bool ajustar = true) {
    auto* l = new QLabel(texto, padre);
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    l->setWordWrap(ajustar);
    return l;
}

}  // namespace

PantallaFiesta::PantallaFiesta() : PantallaFiesta(Opciones{}) {}

// The widgets are made first, the model next and the texts last. redibujar does nothing until
// modelo_ exists, and from then on it expects the bar and the three pages' container to be there.
PantallaFiesta::PantallaFiesta(Opciones opciones, QWidget* padre)
    : Pantalla(padre), opciones_(std::move(opciones)) {
    setObjectName(QStringLiteral("pantallaFiesta"));
    setFocusPolicy(Qt::StrongFocus);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    barra_ = new BarraSuperior(this);
    mando_ = new QToolButton(barra_);
    mando_->setObjectName(QStringLiteral("mando"));
    mando_->setIcon(iconos::icono(iconos::Forma::mando));
    mando_->setAutoRaise(true);
    apuntar_ = new QToolButton(barra_);
    apuntar_->setObjectName(QStringLiteral("apuntarAlguien"));
    apuntar_->setIcon(iconos::icono(iconos::Forma::anadirPersona));
    apuntar_->setAutoRaise(true);
    completa_ = formulario::botonTexto(QString());
    completa_->setObjectName(QStringLiteral("completa"));
    completa_->setIcon(iconos::icono(iconos::Forma::pantallaCompleta, 18));
    for (QWidget* w : {static_cast<QWidget*>(mando_), static_cast<QWidget*>(apuntar_),
                       static_cast<QWidget*>(completa_)}) {
        // Without focus on the buttons, Enter and Escape keep reaching keyPressEvent of this
        // screen instead of pressing whichever button was clicked last. The buttons of the party
        // body follow the same rule.
        w->setFocusPolicy(Qt::NoFocus);
        barra_->capa()->addWidget(w);
    }
    connect(mando_, &QToolButton::clicked, this,
            [this] { vigilar("fiesta.mando", [&] { abrirMando(); }); });
    connect(apuntar_, &QToolButton::clicked, this,
            [this] { vigilar("fiesta.apuntar", [&] { apuntarAMano(); }); });
    connect(completa_, &QPushButton::clicked, this,
            [this] { vigilar("fiesta.completa", [&] { completa(); }); });
    raiz->addWidget(barra_);

    cuerpo_ = new QStackedWidget(this);
    error_ = new QLabel(cuerpo_);
    error_->setObjectName(QStringLiteral("errorFiesta"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    error_->setContentsMargins(kMargen, kMargen, kMargen, kMargen);
    espera_ = new QWidget(cuerpo_);
    {
        auto* v = new QVBoxLayout(espera_);
        auto* barra = new QProgressBar(espera_);
        // An empty range makes Qt draw a moving busy bar, as the time the server takes to open is
        // not known.
        barra->setRange(0, 0);
        barra->setTextVisible(false);
        barra->setFixedWidth(160);
        v->addWidget(barra, 0, Qt::AlignCenter);
    }
    cuerpo_->addWidget(error_);
    cuerpo_->addWidget(espera_);
    cuerpo_->setCurrentWidget(espera_);
    raiz->addWidget(cuerpo_, 1);

    EntornoModeloFiesta em;
    // The environment is looked up at each call and not here in the constructor. The exception
    // thrown without one is caught by the model, which turns it into a notice.
    em.canciones = [this]() -> std::vector<Cancion> {
        if (opciones_.canciones) return opciones_.canciones();
        Entorno* e = entorno();
        if (!e) throw std::logic_error("party screen outside an environment");
        return e->canciones();
    };
    // The library's songs are kept by the party until the library changes.
    if (!opciones_.canciones && !opciones_.modelo.fiesta.versionCanciones)
        opciones_.modelo.fiesta.versionCanciones = &Biblioteca::version;
    em.cantar = [this](const Cancion& c, Fiesta& f, const Fiesta::Turnop& t,
                       std::function<void()> alCerrar) {
        cantarTurno(c, f, t, std::move(alCerrar));
    };
    em.aviso = [this](const QString& texto) { Aviso::mostrar(this, texto); };
    em.redibujar = [this] { redibujar(); };
    // The model takes its options by value, so whatever is changed in opciones_.modelo after this
    // line no longer reaches it. The lambdas capture this screen, which owns the model and
    // therefore outlives it.
    modelo_ = std::make_unique<ModeloFiesta>(std::move(em), opciones_.modelo);

    connect(this, &Pantalla::activaCambio, this, [this](bool a) { alActivar(a); });
    // Has to follow the creation of the model: it sets the bar's texts and then makes the first
    // real redraw.
    retraducir();
}

// The body runs before any member is destroyed, so the model is already closed and asks for no
// more redraws when the widgets go. The model's own destructor then finds it closed and returns at
// once.
PantallaFiesta::~PantallaFiesta() {
    // The party goes with the screen, for every guest.
    modelo_->cerrar();
}

// Tooltips are escaped because Qt shows text that looks like HTML as rich text, while the button's
// text needs its ampersands doubled. The party body's texts are not set here: the redraw at the
// end refills them in the new language.
void PantallaFiesta::retraducir() {
    const auto& t = l10n::tr();
    barra_->titulo()->setText(t.modoFiesta());
    mando_->setToolTip(t.mandoAnfitrion().toHtmlEscaped());
    apuntar_->setToolTip(t.apuntarAlguien().toHtmlEscaped());
    completa_->setText(sinAtajo(t.pantallaCompletaF11()));
    redibujar();
}

QWidget* PantallaFiesta::cuerpoActual() const {
    return cuerpo_->currentWidget();
}

// Looks at every level and not just the top one, because this screen lies below the singing screen
// during a turn. Without a navigator the answer is false, which alActivar takes as closed.
bool PantallaFiesta::enPila() const {
    Navegador* n = navegador();
    if (!n) return false;
    for (int i = 0; i < n->profundidad(); ++i)
        if (n->en(i) == this) return true;
    return false;
}

void PantallaFiesta::alActivar(bool activa) {
    if (activa) {
        setFocus();
        // After the first frame: listen to the party and open its server.
        if (!abierta_) {
            // Set before the timer fires, so a second activation in the meantime cannot queue
            // another opening. It only says that opening was asked for; whether the server runs is
            // answered by modelo_->abierta().
            abierta_ = true;
            QPointer<PantallaFiesta> yo(this);
            QTimer::singleShot(0, this, [yo] {
                if (yo) vigilar("fiesta.abrir", [&] { yo->modelo_->abrir(); });
            });
        }
        redibujar();
        return;
    }
    if (!enPila()) {
        // Closed: the countdown stops, the party is disposed (its addresses
        // stop answering) and full screen goes off.
        modelo_->cerrar();
        if (Ventana::completa()) Ventana::pantallaCompleta(false);
    }
}

// The redraw hides or shows the top bar at once. The text scale may still come from the old window
// height here, and resizeEvent corrects it when the new size arrives.
void PantallaFiesta::completa() {
    Ventana::pantallaCompleta(!Ventana::completa());
    redibujar();
}

void PantallaFiesta::keyPressEvent(QKeyEvent* e) {
    // Escape is always consumed: the navigator would take it as "back", and
    // leaving this screen ends the party for every guest.
    switch (e->key()) {
        case Qt::Key_F11:
            vigilar("fiesta.f11", [&] { completa(); });
            e->accept();
            return;
        case Qt::Key_Escape:
            // In full screen the key only leaves full screen; otherwise it is swallowed without
            // effect.
            if (Ventana::completa()) vigilar("fiesta.esc", [&] { completa(); });
            e->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // During a countdown this skips the rest of the wait. While a turn is being sung the
            // model returns at once, so repeated presses cannot take a second turn.
            vigilar("fiesta.enter", [&] { modelo_->siguiente(); });
            e->accept();
            return;
        default:
            Pantalla::keyPressEvent(e);
    }
}

void PantallaFiesta::resizeEvent(QResizeEvent* e) {
    Pantalla::resizeEvent(e);
    // With no party body yet, or with another page on show, there is nothing to measure; the next
    // redraw measures for itself.
    if (!fiesta_ || cuerpo_->currentWidget() != fiesta_) return;
    const bool amplio = width() > kAnchoAmplio;
    const int alto = cuerpo_->height() - 2 * kMargen;
    const int lado = amplio ? std::clamp(static_cast<int>(0.55 * alto), 200, 420) : 220;
    // The window reaches its full-screen size after the switch was asked.
    const double escala =
        Ventana::completa() ? std::clamp(window()->height() / 600.0, 1.0, 2.4) : 1.0;
    // Dragging a window edge sends many resize events, so a redraw is made only when one of the
    // three measures differs from the last one used. In the narrow layout the side is fixed at
    // 220, so a change of height alone counts only in full screen, through the scale.
    if (amplio != amplio_ || lado != ladoQr_ || escala != escala_) redibujar();
}

void PantallaFiesta::cantarTurno(const Cancion& cancion, Fiesta& fiesta,
                                 const Fiesta::Turnop& turno, std::function<void()> alCerrar) {
    Navegador* n = navegador();
    if (!n) {
        // The model is promised that alCerrar never runs inside this call, so it waits for the
        // next pass of the event loop. With this screen as context, the timer's call is dropped if
        // the screen is destroyed first.
        QTimer::singleShot(0, this, [alCerrar] { alCerrar(); });
        return;
    }
    // The turn outlives its singing screen: it goes when the screen does.
    auto adaptador = std::make_shared<TurnoFiesta>(fiesta, turno);
    Pantalla* p = opciones_.cantar ? opciones_.cantar(cancion, adaptador.get())
                                   : new PantallaCantar(cancion, adaptador.get());
    // The empty lambda exists to hold the shared pointer. The singing screen gets only a raw
    // pointer, so without this connection the adapter would die when this function returns. Qt
    // drops the connection along with the screen, and the last reference goes with it.
    connect(p, &QObject::destroyed, [adaptador] {});
    // alCerrar runs when the navigator reports the result, whatever that is; the result itself is
    // not used.
    n->empujar(p, [alCerrar](const QVariant&) { alCerrar(); });
}

// `rol` is an Escena::RolTexto passed as an int. A QFont holds its size either in pixels or in
// points, and pixelSize() is -1 in the second case, so each kind is scaled in its own unit. Pixels
// are rounded and kept at 1 or more: 15 px at scale 1.5 is 22.5 and becomes 23.
QFont PantallaFiesta::fuente(int rol, bool negrita) const {
    QFont f = Escena::estilo(static_cast<Escena::RolTexto>(rol)).fuente;
    if (escala_ != 1) {
        if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * escala_ + 0.5)));
        else
            f.setPointSizeF(f.pointSizeF() * escala_);
    }
    if (negrita) f.setWeight(QFont::Bold);
    return f;
}

void PantallaFiesta::redibujar() {
    if (!modelo_) return;
    const bool completaActiva = Ventana::completa();
    // In full screen the bar and its button are gone, so F11 and Escape are the ways back.
    barra_->setVisible(!completaActiva);
    mando_->setVisible(modelo_->abierta());
    // Checked before abierta(): a party that failed to open has no address to show, and the other
    // order could leave the busy bar running in place of the message.
    if (modelo_->error()) {
        error_->setText(*modelo_->error());
        cuerpo_->setCurrentWidget(error_);
        return;
    }
    if (!modelo_->abierta()) {
        cuerpo_->setCurrentWidget(espera_);
        return;
    }
    escala_ = 1;
    if (completaActiva) {
        const QWidget* ventana = window();
        // A window 600 high or less keeps scale 1, one of 900 gives 1.5, and from 1440 up it stays
        // at 2.4. resizeEvent must use the same formula, or it would miss changes or redraw
        // without need.
        escala_ = std::clamp(ventana->height() / 600.0, 1.0, 2.4);
    }
    construirFiesta();
}

void PantallaFiesta::construirFiesta() {
    const bool amplio = width() > kAnchoAmplio;
    // Before the first layout the page container can have no height, so the screen's own is used.
    // The outer max keeps the result from going negative in a window lower than the two margins.
    const int alto =
        std::max(0, (cuerpo_->height() > 0 ? cuerpo_->height() : height()) - 2 * kMargen);
    // A container 700 high leaves 652 after the margins, and 55% of that gives a code 358 wide.
    // The limits apply below about 364 and above about 764 of free height. resizeEvent repeats
    // this sum and must stay in step with it.
    const int lado = amplio ? std::clamp(static_cast<int>(0.55 * alto), 200, 420) : 220;
    // The widgets are made once per layout and text scale; every redraw
    // fills them in place.
    if (!fiesta_ || amplio != amplio_ || escala_ != escalaHecha_) {
        // Both are stored before hacerFiesta, which reads amplio_ to choose the layout.
        // escalaHecha_ remembers the scale of the existing widgets, while escala_ already holds
        // the one wanted now.
        amplio_ = amplio;
        escalaHecha_ = escala_;
        hacerFiesta();
    }
    if (lado != ladoQr_) {
        ladoQr_ = lado;
        qr_->setLado(lado);
        // The text wraps at the width of the code, so its height depends on that width. Reserving
        // heightForWidth keeps the layout from cutting off the last lines.
        wifi_->setFixedWidth(lado);
        wifi_->setMinimumHeight(wifi_->heightForWidth(lado));
    }
    llenarFiesta();
    // Switched after filling, so that a new body never appears with empty labels.
    cuerpo_->setCurrentWidget(fiesta_);
}

void PantallaFiesta::hacerFiesta() {
    QWidget* nuevo = new QWidget(cuerpo_);
    nuevo->setObjectName(QStringLiteral("cuerpoFiesta"));
    auto* capa = new QVBoxLayout(nuevo);
    capa->setContentsMargins(0, 0, 0, 0);
    // No computed side is 0, so construirFiesta is bound to size the new code and the text below
    // it, even when the side is the same as before.
    ladoQr_ = 0;
    auto* desplazar = new QScrollArea(nuevo);
    desplazar->setObjectName(QStringLiteral("desplazarCola"));
    desplazar->setWidgetResizable(true);
    desplazar->setFrameShape(QFrame::NoFrame);
    desplazar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // In the wide layout only the queue scrolls and the code stays in view. In the narrow one the
    // code and the queue share a column and scroll together.
    if (amplio_) {
        auto* fila = new QHBoxLayout;
        fila->setContentsMargins(kMargen, kMargen, kMargen, kMargen);
        fila->setSpacing(48);
        fila->addWidget(hacerBloqueQr(), 0, Qt::AlignTop);
        desplazar->setWidget(hacerBloqueCola());
        fila->addWidget(desplazar, 1);
        capa->addLayout(fila);
    } else {
        auto* columna = new QWidget;
        auto* v = new QVBoxLayout(columna);
        v->setContentsMargins(kMargen, kMargen, kMargen, kMargen);
        v->setSpacing(24);
        v->addWidget(hacerBloqueQr());
        v->addWidget(hacerBloqueCola());
        v->addStretch(1);
        desplazar->setWidget(columna);
        capa->addWidget(desplazar);
    }
    if (fiesta_) {
        // Deleted later: the redraw may run inside a click of one of its
        // buttons. Taken out of the screen at once, so it is no longer found
        // or drawn.
        cuerpo_->removeWidget(fiesta_);
        fiesta_->hide();
        fiesta_->setParent(nullptr);
        fiesta_->deleteLater();
    }
    // By now the two block builders have pointed qr_, filas_ and the other members at the new
    // widgets, so nothing refers to the old body any more except its pending deletion.
    fiesta_ = nuevo;
    cuerpo_->addWidget(fiesta_);
}

// Builds the invitation with an empty address and a provisional size. construirFiesta sets the
// final side and llenarFiesta the address, so neither needs to be known here.
QWidget* PantallaFiesta::hacerBloqueQr() {
    const auto& t = l10n::tr();
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("bloqueQr"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    pide_ = etiqueta(t.pideTuCancion(),
                     fuente(static_cast<int>(Escena::RolTexto::titularMedio), true), w);
    pide_->setAlignment(Qt::AlignCenter);
    v->addWidget(pide_);
    escanea_ = etiqueta(t.escaneaCamaraMovil(),
                        fuente(static_cast<int>(Escena::RolTexto::cuerpoGrande)), w);
    escanea_->setAlignment(Qt::AlignCenter);
    v->addWidget(escanea_);
    qr_ = new VistaQr(QString(), 220, w);
    qr_->setObjectName(QStringLiteral("qrInvitados"));
    v->addWidget(qr_, 0, Qt::AlignHCenter);
    direccion_ =
        etiqueta(QString(), fuente(static_cast<int>(Escena::RolTexto::tituloMedio)), w, false);
    direccion_->setObjectName(QStringLiteral("direccionInvitados"));
    // Lets the address be selected and copied with the mouse. It is also built without wrapping,
    // so it stays in one piece.
    direccion_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    direccion_->setAlignment(Qt::AlignCenter);
    v->addWidget(direccion_);
    wifi_ = etiqueta(t.teneisEstarMismoWifiEste(),
                     fuente(static_cast<int>(Escena::RolTexto::cuerpoPequeno)), w);
    wifi_->setAlignment(Qt::AlignCenter);
    wifi_->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(Escena::color::sobreVariante).name()));
    v->addWidget(wifi_, 0, Qt::AlignHCenter);
    return w;
}

// Creates every part the queue column can ever show, including a fixed number of queue and ranking
// rows. llenarFiesta then only changes texts and visibility, so a countdown tick creates no
// widgets. Sizes given in pixels here are multiplied by escala_, which is why a new scale needs a
// new body.
QWidget* PantallaFiesta::hacerBloqueCola() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("bloqueCola"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    tarjeta_ = new QFrame(w);
    tarjeta_->setObjectName(QStringLiteral("tarjetaCuenta"));
    // The selector limits the background and the rounded corners to the card itself; without it
    // the style would also apply to the labels and buttons inside.
    tarjeta_->setStyleSheet(
        QStringLiteral("#tarjetaCuenta { background: %1; border-radius: 16px; }")
            .arg(QColor::fromRgba(Escena::color::contenedorPrimario).name()));
    {
        auto* h = new QHBoxLayout(tarjeta_);
        h->setContentsMargins(20, 16, 20, 16);
        h->setSpacing(16);
        auto* icono = new QLabel(tarjeta_);
        const int ladoIcono = static_cast<int>(36 * escala_);
        icono->setPixmap(
            iconos::icono(iconos::Forma::microfono, ladoIcono).pixmap(ladoIcono, ladoIcono));
        h->addWidget(icono);
        auto* textos = new QVBoxLayout;
        preparate_ = etiqueta(
            QString(), fuente(static_cast<int>(Escena::RolTexto::tituloGrande), true), tarjeta_);
        preparate_->setObjectName(QStringLiteral("preparate"));
        textos->addWidget(preparate_);
        empieza_ =
            etiqueta(QString(), fuente(static_cast<int>(Escena::RolTexto::cuerpoGrande)), tarjeta_);
        empieza_->setObjectName(QStringLiteral("empiezaS"));
        textos->addWidget(empieza_);
        h->addLayout(textos, 1);
        esperar_ = formulario::botonTexto(QString());
        esperar_->setObjectName(QStringLiteral("esperar"));
        esperar_->setFocusPolicy(Qt::NoFocus);
        esperar_->setFont(fuente(static_cast<int>(Escena::RolTexto::etiquetaGrande)));
        ya_ = new QPushButton(tarjeta_);
        ya_->setObjectName(QStringLiteral("ya"));
        ya_->setFocusPolicy(Qt::NoFocus);
        ya_->setFont(fuente(static_cast<int>(Escena::RolTexto::etiquetaGrande)));
        h->addWidget(esperar_);
        h->addWidget(ya_);
        // This only stops the timer. The turn has not been taken yet, so it stays at the head of
        // the queue and the start button comes back in place of the card.
        connect(esperar_, &QPushButton::clicked, this,
                [this] { vigilar("fiesta.esperar", [&] { modelo_->pararCuenta(); }); });
        connect(ya_, &QPushButton::clicked, this,
                [this] { vigilar("fiesta.ya", [&] { modelo_->siguiente(); }); });
    }
    v->addWidget(tarjeta_);
    empezar_ = new BotonEscena(iconos::icono(iconos::Forma::reproducir, 22), QString(), true, w);
    empezar_->setObjectName(QStringLiteral("empezar"));
    empezar_->setFocusPolicy(Qt::NoFocus);
    connect(empezar_, &QAbstractButton::clicked, this,
            [this] { vigilar("fiesta.empezar", [&] { modelo_->siguiente(); }); });
    v->addWidget(empezar_, 0, Qt::AlignLeft);

    cabecera_ =
        etiqueta(QString(), fuente(static_cast<int>(Escena::RolTexto::titularPequeno), true), w);
    cabecera_->setObjectName(QStringLiteral("cabeceraCola"));
    v->addWidget(cabecera_);
    nadie_ = etiqueta(QString(), fuente(static_cast<int>(Escena::RolTexto::cuerpoGrande)), w);
    nadie_->setObjectName(QStringLiteral("nadieTodavia"));
    v->addWidget(nadie_);
    const QString variante = QColor::fromRgba(Escena::color::sobreVariante).name();
    for (int i = 0; i < kFilasCola; ++i) {
        FilaCola& f = filas_[static_cast<size_t>(i)];
        f.marco = new QFrame(w);
        f.marco->setObjectName(QStringLiteral("filaCola"));
        f.marco->setStyleSheet(QStringLiteral("#filaCola { background: %1; border-radius: 12px; }")
                                   .arg(QColor::fromRgba(Escena::color::contenedor).name()));
        auto* h = new QHBoxLayout(f.marco);
        h->setContentsMargins(12, 8, 12, 8);
        h->setSpacing(12);
        const int diametro = static_cast<int>(32 * escala_);
        auto* insignia = new QLabel(QString::number(i + 1), f.marco);
        insignia->setAlignment(Qt::AlignCenter);
        insignia->setFixedSize(diametro, diametro);
        insignia->setFont(fuente(static_cast<int>(Escena::RolTexto::etiquetaGrande), true));
        // The radius is half the side, which makes the square label a circle: at scale 1.5 the
        // side is 48 and the radius 24.
        insignia->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                                    .arg(QColor::fromRgba(Escena::color::primario).name(),
                                         QColor::fromRgba(Escena::color::sobrePrimario).name())
                                    .arg(diametro / 2));
        h->addWidget(insignia);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(0);
        f.titulo = etiqueta(
            QString(), fuente(static_cast<int>(Escena::RolTexto::tituloGrande), true), f.marco);
        f.titulo->setObjectName(QStringLiteral("tituloTurno"));
        f.nombre =
            etiqueta(QString(), fuente(static_cast<int>(Escena::RolTexto::cuerpoMedio)), f.marco);
        f.nombre->setObjectName(QStringLiteral("nombreTurno"));
        f.nombre->setStyleSheet(QStringLiteral("color: %1;").arg(variante));
        textos->addWidget(f.titulo);
        textos->addWidget(f.nombre);
        h->addLayout(textos, 1);
        f.votos = etiqueta(QString(), fuente(static_cast<int>(Escena::RolTexto::tituloMedio)),
                           f.marco, false);
        f.votos->setObjectName(QStringLiteral("votosTurno"));
        f.votos->setStyleSheet(
            QStringLiteral("color: %1;").arg(QColor::fromRgba(Escena::color::primario).name()));
        h->addWidget(f.votos);
        f.quitar = new QToolButton(f.marco);
        f.quitar->setObjectName(QStringLiteral("quitar"));
        f.quitar->setAutoRaise(true);
        f.quitar->setFocusPolicy(Qt::NoFocus);
        const int ladoCruz = static_cast<int>(20 * escala_);
        f.quitar->setIcon(iconos::icono(iconos::Forma::cruz, ladoCruz));
        f.quitar->setIconSize(QSize(ladoCruz, ladoCruz));
        // The lambda captures the row's number and not a turn, because rows are reused as the
        // queue moves. The id is read at the moment of the click, so it is the one llenarFiesta
        // last put in that row. A refusal by the party becomes a notice.
        connect(f.quitar, &QToolButton::clicked, this, [this, i] {
            vigilar("fiesta.quitar", [&] {
                try {
                    modelo_->fiesta().quitar(filas_[static_cast<size_t>(i)].id, QString(), true);
                } catch (const ErrorVelisto& e) {
                    Aviso::mostrar(this, e.mensaje());
                }
            });
        });
        h->addWidget(f.quitar);
        v->addWidget(f.marco);
    }
    mas_ = etiqueta(QString(), fuente(static_cast<int>(Escena::RolTexto::cuerpoGrande)), w);
    mas_->setObjectName(QStringLiteral("mas"));
    v->addWidget(mas_);

    // The gap above the ranking is a widget and not layout spacing, so it can be hidden together
    // with an empty ranking.
    espacioRanking_ = new QWidget(w);
    espacioRanking_->setFixedHeight(12);
    v->addWidget(espacioRanking_);
    cabeceraRanking_ =
        etiqueta(QString(), fuente(static_cast<int>(Escena::RolTexto::titularPequeno), true), w);
    cabeceraRanking_->setObjectName(QStringLiteral("rankingNoche"));
    v->addWidget(cabeceraRanking_);
    // There are five marks, so kFilasRanking must not go beyond five without adding more here.
    static const QString marcas[] = {QStringLiteral("🥇"), QStringLiteral("🥈"),
                                     QStringLiteral("🥉"), QStringLiteral("4"),
                                     QStringLiteral("5")};
    for (int i = 0; i < kFilasRanking; ++i) {
        FilaRanking& f = ranking_[static_cast<size_t>(i)];
        f.fila = new QWidget(w);
        f.fila->setObjectName(QStringLiteral("filaRanking"));
        auto* h = new QHBoxLayout(f.fila);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        auto* marca = etiqueta(
            marcas[i], fuente(static_cast<int>(Escena::RolTexto::titularPequeno)), f.fila, false);
        marca->setObjectName(QStringLiteral("marcaRanking"));
        // A fixed width lines up the names whether the mark is a medal or a digit.
        marca->setFixedWidth(static_cast<int>(40 * escala_));
        marca->setAlignment(Qt::AlignCenter);
        h->addWidget(marca);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(0);
        f.linea = etiqueta(QString(),
                           fuente(static_cast<int>(Escena::RolTexto::tituloGrande), true), f.fila);
        f.linea->setObjectName(QStringLiteral("lineaRanking"));
        f.titulo =
            etiqueta(QString(), fuente(static_cast<int>(Escena::RolTexto::cuerpoMedio)), f.fila);
        f.titulo->setStyleSheet(QStringLiteral("color: %1;").arg(variante));
        textos->addWidget(f.linea);
        textos->addWidget(f.titulo);
        h->addLayout(textos, 1);
        v->addWidget(f.fila);
    }
    v->addStretch(1);
    return w;
}

// Copies the model's present state into the existing widgets. It runs on every redraw, countdown
// ticks included, so it must set each visible part again and leave nothing that depends on the
// previous call.
void PantallaFiesta::llenarFiesta() {
    const auto& t = l10n::tr();
    const Fiesta& fiesta = modelo_->fiesta();
    const QString direccion = fiesta.direccion().value_or(QString());
    qr_->setTexto(direccion);
    direccion_->setText(direccion);
    pide_->setText(t.pideTuCancion());
    escanea_->setText(t.escaneaCamaraMovil());
    wifi_->setText(t.teneisEstarMismoWifiEste());

    const std::vector<Fiesta::Turnop> cola = fiesta.cola();
    // The queue can empty while the timer still runs, for instance when the last turn is removed,
    // and the card reads cola.front(). Requiring a turn here keeps that read valid and shows the
    // waiting button instead.
    const bool cuenta = modelo_->contando() && !cola.empty();
    if (cuenta) {
        preparate_->setText(t.preparate(cola.front()->nombre, cola.front()->titulo));
        empieza_->setText(t.empiezaS(modelo_->segundos()));
        esperar_->setText(sinAtajo(t.esperar()));
        ya_->setText(sinAtajo(t.ya()));
    } else {
        empezar_->ponerEtiqueta(
            sinAtajo(cola.empty() ? t.esperandoAlguienApunte() : t.empezar(cola.front()->nombre)));
        // With nobody in the queue the button stays visible but disabled, and its label says that
        // the party is waiting for a sign-up.
        empezar_->setEnabled(!cola.empty());
    }
    tarjeta_->setVisible(cuenta);
    empezar_->setVisible(!cuenta);

    cabecera_->setText(t.cola2(static_cast<int>(cola.size())));
    nadie_->setText(t.nadieTodavia());
    nadie_->setVisible(cola.empty());
    for (int i = 0; i < kFilasCola; ++i) {
        FilaCola& f = filas_[static_cast<size_t>(i)];
        const bool hay = i < static_cast<int>(cola.size());
        f.marco->setVisible(hay);
        // A hidden row keeps its old texts and id. Its remove button is hidden with it, so the old
        // id cannot be clicked.
        if (!hay) continue;
        const Fiesta::Turnop& turno = cola[static_cast<size_t>(i)];
        f.id = turno->id;
        f.titulo->setText(turno->titulo);
        f.nombre->setText(turno->nombre);
        f.votos->setVisible(!turno->votos.empty());
        f.votos->setText(QStringLiteral("♥ ") + QString::number(turno->votos.size()));
        const QString quitar = t.quitar().toHtmlEscaped();
        if (f.quitar->toolTip() != quitar) f.quitar->setToolTip(quitar);
    }
    // Negative when the queue is shorter than the rows, and then the line is hidden. If there were
    // 8 rows, a queue of 11 would announce 3 more and a queue of 5 would give -3.
    const int masTurnos = static_cast<int>(cola.size()) - kFilasCola;
    mas_->setVisible(masTurnos > 0);
    if (masTurnos > 0) mas_->setText(t.mas(masTurnos));

    const std::vector<PuntosFiesta>& ranking = fiesta.ranking();
    espacioRanking_->setVisible(!ranking.empty());
    cabeceraRanking_->setVisible(!ranking.empty());
    cabeceraRanking_->setText(t.rankingNoche());
    // Row i takes entry i as the party orders them; no sorting is done here, so the medals rely on
    // that order.
    for (int i = 0; i < kFilasRanking; ++i) {
        FilaRanking& f = ranking_[static_cast<size_t>(i)];
        const bool hay = i < static_cast<int>(ranking.size());
        f.fila->setVisible(hay);
        if (!hay) continue;
        const PuntosFiesta& p = ranking[static_cast<size_t>(i)];
        f.linea->setText(p.nombre + QStringLiteral(" · ") + QString::number(p.total));
        f.titulo->setText(p.titulo);
    }
}

// An empty list opens no dialog; if the library could not be read, the model has already shown the
// notice. The answer comes later, when this screen may be gone, hence the guarded pointer. An
// answer without a value means the dialog was cancelled.
void PantallaFiesta::apuntarAMano() {
    std::vector<Cancion> canciones = modelo_->canciones();
    if (canciones.empty()) return;
    QPointer<PantallaFiesta> yo(this);
    DialogoApuntar::abrir(this, std::move(canciones),
                          [yo](std::optional<std::pair<Cancion, QString>> r) {
                              if (!yo || !r) return;
                              yo->modelo_->apuntarAMano(r->first, r->second);
                          });
}

// Shows the host's own address, which differs in purpose from the guests' one in the party body.
// Without an address there is nothing to encode, so no dialog opens. The address is read once and
// does not follow later changes while the dialog is up.
void PantallaFiesta::abrirMando() {
    const auto direccion = modelo_->fiesta().direccionAnfitrion();
    if (!direccion) return;
    const auto& t = l10n::tr();
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("dialogoMando"));
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    formulario::titulo(v, t.mandoAnfitrion());
    formulario::parrafo(v, t.escanealoTuMovilParaPausar());
    auto* qr = new VistaQr(*direccion, 220, panel);
    qr->setObjectName(QStringLiteral("qrAnfitrion"));
    v->addWidget(qr, 0, Qt::AlignHCenter);
    // Takes the style's font directly and not through fuente(), so the dialog keeps its normal
    // size when the party body is enlarged for full screen.
    auto* dir =
        etiqueta(*direccion, Escena::estilo(Escena::RolTexto::cuerpoMedio).fuente, panel, false);
    dir->setObjectName(QStringLiteral("direccionAnfitrion"));
    dir->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dir->setAlignment(Qt::AlignCenter);
    v->addWidget(dir);
    auto* cerrar = new QPushButton(sinAtajo(t.cerrar()), panel);
    cerrar->setObjectName(QStringLiteral("cerrarMando"));
    v->addWidget(cerrar, 0, Qt::AlignRight);
    // The dialog is looked up at the click, because the panel is only placed in one by the call
    // below. Using the button as context ends the connection with it.
    connect(cerrar, &QPushButton::clicked, cerrar, [cerrar] {
        if (DialogoEscena* d = DialogoEscena::de(cerrar)) d->cerrar();
    });
    // The panel was made without a parent and is handed over here. The dialog only shows
    // information, so its answer is ignored.
    DialogoEscena::abrir(this, panel, [](std::optional<QVariant>) {});
}
