/*
 * Shows the library in two stages. montar builds the lasting frame for the wide or narrow layout
 * (scroll area, search field, empty slots), and reconstruir then reads the songs into a new model
 * and fills the slots with bars and body. A change of layout, language or destinations needs both,
 * in that order; a change of data needs only reconstruir; a keystroke goes through buscar, which
 * reuses the songs already read and, where it can, the cards. Nothing is built before the first
 * showing, and montado_ keeps that rule.
 */
#include "pantallas/biblioteca/pantalla_biblioteca.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "comun/aviso.h"
#include "comun/boton_escena.h"
#include "comun/escena.h"
#include "comun/fondo_escena.h"
#include "comun/funciones_edicion.h"
#include "comun/iconos.h"
#include "comun/navegador.h"
#include "comun/registro_fallos.h"
#include "comun/rotulo.h"
#include "comun/texto_cortado.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/biblioteca/barra_lateral.h"
#include "pantallas/biblioteca/destacada.h"
#include "pantallas/biblioteca/rejilla_tarjetas.h"
#include "pantallas/biblioteca/tarjeta_cancion.h"
#include "pantallas/biblioteca/tarjeta_trabajo.h"
#include "pantallas/biblioteca/trabajos_biblioteca.h"
#include "pantallas/biblioteca/vacia.h"
#include "pantallas/preparar/banner_actualizacion.h"

namespace {

QColor c(QRgb v) {
    return QColor::fromRgba(v);
}

// Swaps the widget held by a one-child layout. The old one goes later: the
// rebuild may run inside a signal of one of its children.
void reemplazar(QVBoxLayout* capa, QWidget*& actual, QWidget* nuevo, int stretch = 0) {
    if (actual) {
        // The old widget lives on until control returns to the event loop, so it is taken out of
        // the layout and hidden now, or both would show for a moment.
        capa->removeWidget(actual);
        actual->hide();
        actual->deleteLater();
    }
    // `actual` refers to the caller's own pointer, so this is where barra_ or cuerpo_ moves on to
    // the new widget. The layout appends it, so in a layout with other items the swapped widget
    // has to be the last one.
    actual = nuevo;
    capa->addWidget(nuevo, stretch);
}

}  // namespace

// Only the outer layout is made here: the choice between wide and narrow needs the window's width,
// which showEvent reads.
PantallaBiblioteca::PantallaBiblioteca(QWidget* padre) : Pantalla(padre) {
    setObjectName(QStringLiteral("pantallaBiblioteca"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
}

void PantallaBiblioteca::alEncontrarEntorno(Entorno& e) {
    // Every change the environment announces rebuilds the view.
    connect(&e, &Entorno::cambiado, this, &PantallaBiblioteca::reconstruir);
}

// reconstruir calls this inside vigilar, so a screen without an environment ends as a failed
// rebuild.
Entorno& PantallaBiblioteca::entornoPresente() {
    Entorno* e = entorno();
    if (!e) throw std::logic_error("biblioteca: no environment above this screen");
    return *e;
}

void PantallaBiblioteca::ponerDestinos(Destinos destinos) {
    destinos_ = std::move(destinos);
    // The destinations decide which entries, menu items and sing buttons exist, so a mounted
    // screen is built again. Before the first showing it is enough to store them.
    if (montado_) {
        montar();
        reconstruir();
    }
}

void PantallaBiblioteca::ponerTrabajos(TrabajosBiblioteca* trabajos) {
    // Without this the former source would go on triggering rebuilds. A null `trabajos` simply
    // detaches the screen.
    if (trabajos_) disconnect(trabajos_, nullptr, this, nullptr);
    trabajos_ = trabajos;
    if (trabajos_)
        connect(trabajos_, &TrabajosBiblioteca::cambiado, this, &PantallaBiblioteca::reconstruir);
    if (montado_) reconstruir();
}

void PantallaBiblioteca::retraducir() {
    if (!montado_) return;
    // The search field's hint and the add button get their texts in montar, so rebuilding the
    // contents alone would leave them in the old language. The typed search survives in
    // textoBusqueda_.
    montar();
    reconstruir();
}

void PantallaBiblioteca::showEvent(QShowEvent* e) {
    Pantalla::showEvent(e);
    // A screen can be shown many times, for instance on return from another one; only the first
    // showing builds it.
    if (montado_) return;
    // montar and reconstruir both read amplio_, so it has to be set before them.
    amplio_ = ModeloBiblioteca::esAmplio(window()->width());
    montar();
    reconstruir();
}

void PantallaBiblioteca::resizeEvent(QResizeEvent* e) {
    Pantalla::resizeEvent(e);
    // The layout follows the window's width, decided anew on every build.
    const bool amplio = ModeloBiblioteca::esAmplio(window()->width());
    // Only crossing the limit rebuilds: going from 899 to 900 does, going from 900 to 1400 does
    // not. Resizes that come before the first showing are left to showEvent.
    if (montado_ && amplio != amplio_) {
        amplio_ = amplio;
        montar();
        reconstruir();
    }
    // The floating button is in no layout, so it has to be moved at each resize.
    colocarFlotante();
}

// Leaves the slots for the bar, the header and the body empty, so a call to reconstruir must
// follow. It can run again at any time: the previous frame is discarded first.
void PantallaBiblioteca::montar() {
    const auto& t = l10n::tr();
    montado_ = true;
    if (marco_) {
        layout()->removeWidget(marco_);
        marco_->hide();
        marco_->deleteLater();
    }
    // This button is a child of the screen and not of marco_, so it does not go away with the
    // frame.
    if (flotante_) {
        flotante_->hide();
        flotante_->deleteLater();
        flotante_ = nullptr;
    }
    // These widgets live inside the old frame and are deleted with it. Were the pointers kept,
    // reemplazar would touch widgets that are gone, and buscar would take the old grid for the
    // current one.
    cuerpo_ = barra_ = cabecera_ = destacada_ = nullptr;
    rejilla_ = nullptr;
    marco_ = new QWidget(this);
    layout()->addWidget(marco_);

    // The scrolling body, shared by both layouts.
    desplazamiento_ = new QScrollArea;
    // The content follows the width of the viewport, which the layout relies on as there is no
    // horizontal scroll bar.
    desplazamiento_->setWidgetResizable(true);
    desplazamiento_->setFrameShape(QFrame::NoFrame);
    desplazamiento_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazamiento_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenidoBiblioteca"));
    // The rule names this one widget; without the selector the transparent background would pass
    // to the widgets inside it.
    contenido->setStyleSheet(
        QStringLiteral("QWidget#contenidoBiblioteca { background: transparent; }"));
    desplazamiento_->viewport()->setAutoFillBackground(false);
    const int lado = amplio_ ? 40 : 16;
    capaContenido_ = new QVBoxLayout(contenido);
    capaContenido_->setContentsMargins(lado, amplio_ ? 8 : 16, lado, 0);
    capaContenido_->setSpacing(0);
    capaContenido_->addWidget(new BannerActualizacion);

    auto* filaBusqueda = new QHBoxLayout;
    filaBusqueda->setSpacing(16);
    busqueda_ = new QLineEdit;
    busqueda_->setObjectName(QStringLiteral("busqueda"));
    busqueda_->setPlaceholderText(t.buscar());
    busqueda_->addAction(iconos::icono(iconos::Forma::buscar, 18, c(Escena::color::sobreVariante)),
                         QLineEdit::LeadingPosition);
    busqueda_->setStyleSheet(QStringLiteral("QLineEdit { padding: 6px 10px; }"));
    // The text is restored before the signal is connected, so that it does not start a search on a
    // frame that is only half built.
    busqueda_->setText(textoBusqueda_);
    connect(busqueda_, &QLineEdit::textChanged, this,
            [this](const QString& texto) { buscar(texto); });
    filaBusqueda->addWidget(busqueda_, 1);
    if (amplio_) {
        auto* anadirB =
            new BotonEscena(iconos::icono(iconos::Forma::mas, 18, Qt::black), t.anadirCancion());
        anadirB->setObjectName(QStringLiteral("anadirCancion"));
        connect(anadirB, &BotonEscena::clicked, this, [this] { anadir(); });
        filaBusqueda->addWidget(anadirB);
    }
    capaContenido_->addLayout(filaBusqueda);
    // The content must have its layout before it is handed to the scroll area, or it would not be
    // sized and shown properly.
    desplazamiento_->setWidget(contenido);

    auto* cuerpoFondo = new QWidget;
    auto* capaFondo = new QVBoxLayout(cuerpoFondo);
    capaFondo->setContentsMargins(0, 0, 0, 0);
    capaFondo->setSpacing(0);

    // One slot serves both layouts: the side bar at the left when wide, the title bar on top when
    // narrow. reemplazar swaps what is in it.
    auto* slotBarra = new QWidget;
    capaBarra_ = new QVBoxLayout(slotBarra);
    capaBarra_->setContentsMargins(0, 0, 0, 0);
    if (amplio_) {
        auto* fila = new QHBoxLayout(marco_);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(0);
        fila->addWidget(slotBarra);
        // Header (remade at each build) above the body; both on the scene
        // background.
        auto* slotCabecera = new QWidget;
        slotCabecera->setObjectName(QStringLiteral("cabecera"));
        auto* capaCab = new QVBoxLayout(slotCabecera);
        capaCab->setContentsMargins(40, 32, 40, 16);
        capaCab->setSpacing(4);
        capaFondo->addWidget(slotCabecera);
        // Set only in the wide layout, which is also the only one where reconstruir calls
        // construirCabecera.
        cabecera_ = slotCabecera;
        capaFondo->addWidget(desplazamiento_, 1);
        fila->addWidget(new FondoEscena(cuerpoFondo), 1);
    } else {
        auto* col = new QVBoxLayout(marco_);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(slotBarra);
        capaFondo->addWidget(desplazamiento_, 1);
        col->addWidget(new FondoEscena(cuerpoFondo), 1);
        // The parent is the screen itself, so the button floats over the scrolling body instead of
        // moving with it.
        flotante_ = new BotonEscena(iconos::icono(iconos::Forma::mas, 18, Qt::black),
                                    t.anadirCancion(), false, this);
        flotante_->setObjectName(QStringLiteral("anadirFlotante"));
        connect(flotante_, &BotonEscena::clicked, this, [this] { anadir(); });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        flotante_->show();
        colocarFlotante();
        Aviso::evitar(flotante_);  // notices go above it
    }
    marco_->show();
}

// Keeps the button 16 pixels from the right and bottom edges: on a screen of 400 by 700, a button
// of 160 by 44 goes to 224, 640. It is raised because it overlaps the frame.
void PantallaBiblioteca::colocarFlotante() {
    if (!flotante_) return;
    const QSize s = flotante_->sizeHint();
    flotante_->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(),
                           s.height());
    flotante_->raise();
}

// Reads the songs again, makes a new model and then remakes the bars and the body from it. The
// model has to come first: the side bar takes the streak from it, the header the song count and
// the body its cards.
void PantallaBiblioteca::reconstruir() {
    vigilar("biblioteca: reconstruir", [&] {
        if (!montado_) return;  // built on first showing
        Entorno& e = entornoPresente();
        if (trabajos_) {
            // The question always reaches the live library screen.
            QPointer<PantallaBiblioteca> yo(this);
            // The function may be called when this screen is gone; it then answers none, so that
            // whoever asked is not left waiting.
            trabajos_->ponerPreguntaIdioma([yo](const QString& titulo, const QString& codigo,
                                                TrabajosBiblioteca::Respuesta respuesta) {
                if (yo)
                    yo->preguntarIdioma(titulo, codigo, std::move(respuesta));
                else if (respuesta)
                    respuesta(std::nullopt);
            });
        }
        // Declared outside the try block, so that a failed listing leaves it empty and the rest of
        // the rebuild still runs.
        std::vector<Cancion> canciones;
        try {
            canciones = e.canciones();
        } catch (const std::exception& error) {
            // An unlistable library folder shows as an empty library.
            qCWarning(lcVelisto).noquote() << "biblioteca: cannot list songs:" << error.what();
        }
        // A new object replaces the old model instead of changing it, because card factories
        // handed out earlier still hold the one they were made with.
        modelo_ = std::make_shared<const ModeloBiblioteca>(std::move(canciones), &e.historial(),
                                                           textoBusqueda_);
        if (amplio_) {
            construirBarraLateral();
            construirCabecera();
        } else {
            construirBarraTitulo();
        }
        construirCuerpo();
    });
}

void PantallaBiblioteca::buscar(const QString& texto) {
    vigilar("biblioteca: buscar", [&] {
        // Stored before anything else, as reconstruir and a later montar take the search from
        // here.
        textoBusqueda_ = texto;
        // There is no model if the first rebuild failed before making one; a keystroke then tries
        // the full rebuild.
        if (!modelo_) {
            reconstruir();
            return;
        }
        // The songs read at the last rebuild, filtered anew; the side bar,
        // the header and the search field stay as they are (the field keeps
        // its focus and cursor). The grid keeps its cards and lays them out
        // again; only a change between the grid and the empty placeholder,
        // or a featured card not yet made, builds the body anew.
        modelo_ = std::make_shared<const ModeloBiblioteca>(*modelo_, textoBusqueda_);
        const std::vector<TrabajoVista> trabajos =
            trabajos_ ? trabajos_->trabajos() : std::vector<TrabajoVista>{};
        const int cuenta = cuentaTarjetas(trabajos);
        // True when no featured card is wanted, or when the one already made is for the same song.
        // With song 3 featured, typing gives none and the card is hidden; clearing the text gives
        // 3 again, equal to destacadaHecha_, and the card comes back without a new body. Indexes
        // can be compared because both models share one song list. If the body was built during a
        // search there is no card yet, so clearing the text gives false.
        const bool mismaDestacada =
            !modelo_->destacada() || (destacada_ && modelo_->destacada() == destacadaHecha_);
        // A null rejilla_ means the placeholder is on screen, and a count of 0 means it has to be;
        // both need another body.
        if (!rejilla_ || cuenta == 0 || !mismaDestacada || trabajos.size() != trabajosVistos_) {
            construirCuerpo();
            return;
        }
        if (destacada_) destacada_->setVisible(modelo_->destacada().has_value());
        // The factory and the keys are renewed along with the count, since the previous ones still
        // look positions up in the old model.
        rejilla_->cambiar(cuenta, fabricaTarjetas(trabajos), claveTarjetas(trabajos));
    });
}

// The factory is copied into the returned function, so the function does not depend on the
// reference passed in. A new screen is made at each call.
std::function<void()> PantallaBiblioteca::abrir(const std::function<Pantalla*()>& fabrica,
                                                bool reconstruirAlCerrar) {
    if (!fabrica) return {};  // that screen does not exist yet: no entry
    return [this, fabrica, reconstruirAlCerrar] { empujar(fabrica(), reconstruirAlCerrar); };
}

// An empty result means that this build has a cloud account but no screen for it;
// construirBarraTitulo then leaves the button out.
std::function<void()> PantallaBiblioteca::accionCuenta() {
    if (Entorno::usaNube()) {
        if (!destinos_.abrirCuenta) return {};
        // The account screen's answer is not used here.
        return [this] { destinos_.abrirCuenta(this, [](bool) {}); };
    }
    return [this] { importar(); };
}

void PantallaBiblioteca::construirBarraLateral() {
    const auto& t = l10n::tr();
    const std::vector<BarraLateral::Entrada> entradas{
        {iconos::Forma::fiesta, t.modoFiesta(), abrir(destinos_.fiesta, true)},
        {iconos::Forma::juegos, t.juegos(), abrir(destinos_.juegos, false)},
        {iconos::Forma::voz, t.miVoz(), abrir(destinos_.miVoz, true)},
        {iconos::Forma::ajustes, t.ajustes(), abrir(destinos_.ajustes, false)},
    };
    const BarraLateral::Entrada final =
        Entorno::usaNube()
            ? BarraLateral::Entrada{iconos::Forma::cuenta, t.tuCuenta(), accionCuenta()}
            : BarraLateral::Entrada{iconos::Forma::importar, t.importarPaquete(), accionCuenta()};
    // The streak goes in through the constructor, so the bar is made anew at each rebuild.
    QWidget* barra =
        new BarraLateral(funcionesEdicion().nombreApp(), modelo_->racha(), entradas, final);
    barra->setObjectName(QStringLiteral("barraLateral"));
    reemplazar(capaBarra_, barra_, barra);
}

void PantallaBiblioteca::construirCabecera() {
    const auto& t = l10n::tr();
    // The cast holds because montar gives this slot a QVBoxLayout.
    auto* capa = static_cast<QVBoxLayout*>(cabecera_->layout());
    // takeAt hands over the layout item but not its widget. The item can be deleted at once; the
    // label goes later, as a rebuild may start from a signal still being handled.
    while (QLayoutItem* it = capa->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
    auto* titulo = new QLabel(t.biblioteca());
    titulo->setObjectName(QStringLiteral("tituloBiblioteca"));
    titulo->setTextFormat(Qt::PlainText);
    titulo->setFont(Escena::cifra(34).fuente);
    titulo->setStyleSheet(
        QStringLiteral("color: %1;").arg(c(Escena::color::sobreSuperficie).name()));
    capa->addWidget(titulo);
    // The count ignores the search.
    auto* cuenta = new QLabel(
        t.cancionesListas(l10n::Entero(static_cast<long long>(modelo_->todas().size()))));
    cuenta->setObjectName(QStringLiteral("cuentaCanciones"));
    cuenta->setTextFormat(Qt::PlainText);
    cuenta->setStyleSheet(QStringLiteral("color: %1;").arg(c(Escena::color::sobreVariante).name()));
    capa->addWidget(cuenta);
}

void PantallaBiblioteca::construirBarraTitulo() {
    const auto& t = l10n::tr();
    auto* barra = new QWidget;
    barra->setObjectName(QStringLiteral("barraTitulo"));
    auto* fila = new QHBoxLayout(barra);
    fila->setContentsMargins(16, 10, 8, 10);
    fila->setSpacing(2);
    const Escena::EstiloTexto estilo = Escena::cifra(24, c(Escena::color::sobreSuperficie));
    // The name takes all the spare width, which keeps the buttons at the right.
    fila->addWidget(new TextoCortado(funcionesEdicion().nombreApp(), estilo.fuente, *estilo.color),
                    1);
    // An empty action adds no button, so the calls below can pass on what abrir and accionCuenta
    // return without testing it.
    auto boton = [&](iconos::Forma g, const QString& ayuda, std::function<void()> accion) {
        if (!accion) return;
        auto* b = new QToolButton;
        b->setIcon(iconos::icono(g, 22, c(Escena::color::sobreVariante)));
        b->setIconSize(QSize(22, 22));
        b->setToolTip(ayuda);
        connect(b, &QToolButton::clicked, this,
                [accion] { vigilar("biblioteca: barra", [&] { accion(); }); });
        fila->addWidget(b);
    };
    if (Entorno::usaNube())
        boton(iconos::Forma::cuenta, t.tuCuenta(), accionCuenta());
    else
        boton(iconos::Forma::importar, t.importarPaquete(), accionCuenta());
    boton(iconos::Forma::fiesta, t.modoFiestaTeleMovilesTus(), abrir(destinos_.fiesta, true));
    boton(iconos::Forma::juegos, t.juegosAdivinaCancionCompletaLetra(),
          abrir(destinos_.juegos, false));
    boton(iconos::Forma::voz, t.miVozTestProgresoLogros(), abrir(destinos_.miVoz, true));
    boton(iconos::Forma::ajustes, t.ajustes(), abrir(destinos_.ajustes, false));
    reemplazar(capaBarra_, barra_, barra);
}

// Builds the featured card and then either the grid or the placeholder, and records in
// destacadaHecha_, trabajosVistos_ and rejilla_ what it built. buscar compares against these to
// decide whether the body can stay.
void PantallaBiblioteca::construirCuerpo() {
    const auto& t = l10n::tr();
    auto* cuerpo = new QWidget;
    cuerpo->setObjectName(QStringLiteral("cuerpoBiblioteca"));
    auto* col = new QVBoxLayout(cuerpo);
    // The larger bottom margin of the narrow layout leaves room under the last card for the
    // floating button.
    col->setContentsMargins(0, 0, 0, amplio_ ? 40 : 96);
    col->setSpacing(0);
    std::shared_ptr<const ModeloBiblioteca> modelo = modelo_;

    destacada_ = nullptr;
    destacadaHecha_ = modelo->destacada();
    if (auto i = modelo->destacada()) {
        // The featured card with the space above it, hidden during a search.
        destacada_ = new QWidget;
        auto* caja = new QVBoxLayout(destacada_);
        caja->setContentsMargins(0, 22, 0, 0);
        const FichaCancion& f = modelo->todas()[*i];
        // The click works on its own copy of the song, so it does not depend on the model, which
        // the next search or rebuild replaces.
        const Cancion cancion = f.cancion;
        std::function<void()> alCantar;
        // Without a singing screen the function stays empty, which makes the card hide its button.
        if (destinos_.cantar) alCantar = [this, cancion] { cantar(cancion); };
        auto* d = new Destacada(f, amplio_, std::move(alCantar));
        d->setObjectName(QStringLiteral("destacada"));
        caja->addWidget(d);
        col->addWidget(destacada_);
    }

    const std::vector<TrabajoVista> trabajos =
        trabajos_ ? trabajos_->trabajos() : std::vector<TrabajoVista>{};
    trabajosVistos_ = trabajos.size();
    rejilla_ = nullptr;
    // Running jobs keep the grid on screen even when no song matches. With no jobs, a search
    // without matches shows the same placeholder as an empty library.
    if (modelo->filtradas().empty() && trabajos.empty()) {
        auto* vacia = new Vacia(t.anadeCancionParaEmpezarSepara(), [this] { anadir(); });
        vacia->setObjectName(QStringLiteral("vacia"));
        col->addWidget(vacia, 1);
    } else {
        col->addSpacing(26);
        col->addWidget(new Rotulo(t.todasLasCanciones()));
        col->addSpacing(14);
        rejilla_ = new RejillaTarjetas(cuentaTarjetas(trabajos), fabricaTarjetas(trabajos), nullptr,
                                       claveTarjetas(trabajos));
        rejilla_->setObjectName(QStringLiteral("rejilla"));
        // The scroll area outlasts the bodies. With the grid as receiver, the connection ends when
        // the grid is deleted.
        connect(desplazamiento_->verticalScrollBar(), &QScrollBar::valueChanged, rejilla_,
                &RejillaTarjetas::actualizar);
        col->addWidget(rejilla_);
        col->addStretch(1);
    }
    // The stretch gives the body the height left under the search row, which the placeholder
    // fills.
    reemplazar(capaContenido_, cuerpo_, cuerpo, 1);
}

// Job cards take the first positions and songs follow. fabricaTarjetas and claveTarjetas count the
// same way, so the three have to change together.
int PantallaBiblioteca::cuentaTarjetas(const std::vector<TrabajoVista>& trabajos) const {
    return static_cast<int>(trabajos.size() + modelo_->filtradas().size());
}

// The returned function may run long after this call, so it holds the model and the jobs by value
// and reaches the screen and the job source through pointers that turn null when those are
// deleted.
RejillaTarjetas::Fabrica PantallaBiblioteca::fabricaTarjetas(
    const std::vector<TrabajoVista>& trabajos) {
    const std::vector<EntradaMenu> entradas =
        ModeloBiblioteca::menu(funcionesEdicion(), bool(destinos_.editorLetra));
    const int nTrabajos = static_cast<int>(trabajos.size());
    QPointer<PantallaBiblioteca> yo(this);
    QPointer<TrabajosBiblioteca> fuente = trabajos_;
    std::shared_ptr<const ModeloBiblioteca> modelo = modelo_;
    return [yo, fuente, modelo, trabajos, nTrabajos, entradas](int i) -> QWidget* {
        if (i < nTrabajos)
            return new TarjetaTrabajo(trabajos[i], [fuente, i] {
                if (fuente) fuente->quitarTrabajo(i);
            });
        // Two steps lead from a position to a song. With 2 jobs and filtradas() holding 0 and 4,
        // position 3 becomes entry 1 of the filter, which is song 4 of todas().
        const FichaCancion& f = modelo->todas()[modelo->filtradas()[i - nTrabajos]];
        const Cancion cancion = f.cancion;
        return new TarjetaCancion(
            f, entradas,
            [yo, cancion] {
                if (yo) yo->cantar(cancion);
            },
            [yo, cancion](const QString& valor) {
                if (yo) yo->menu(valor, cancion);
            });
    };
}

RejillaTarjetas::Clave PantallaBiblioteca::claveTarjetas(
    const std::vector<TrabajoVista>& trabajos) const {
    // A song card shows one song folder whatever its place; job cards
    // (which hold their index) are always made again.
    const int nTrabajos = static_cast<int>(trabajos.size());
    // Captures the current model, as the factory does, so a key and a card made for the same
    // position refer to the same song.
    std::shared_ptr<const ModeloBiblioteca> modelo = modelo_;
    return [modelo, nTrabajos](int i) -> QString {
        if (i < nTrabajos) return {};
        return modelo->todas()[modelo->filtradas()[i - nTrabajos]].cancion.carpeta();
    };
}

// Takes charge of `p`: the navigator receives it or, when there is none, it is deleted here.
// Callers must not use it afterwards.
void PantallaBiblioteca::empujar(Pantalla* p, bool reconstruirAlCerrar) {
    if (!p || !navegador()) {
        delete p;
        return;
    }
    // This screen may be gone by the time the other one closes, so the pointer is tested before
    // the rebuild. The value that the closed screen returns is ignored.
    QPointer<PantallaBiblioteca> yo(this);
    navegador()->empujar(p, [yo, reconstruirAlCerrar](const QVariant&) {
        if (yo && reconstruirAlCerrar) yo->reconstruir();
    });
}

void PantallaBiblioteca::aviso(const QString& texto) {
    Aviso::mostrar(this, texto);
}

void PantallaBiblioteca::cantar(const Cancion& cancion) {
    if (!destinos_.cantar) return;  // no singing screen in this build yet
    // Rebuilds on return, since singing can change the best score, the medal, the streak and the
    // featured song.
    empujar(destinos_.cantar(cancion), true);
}

// The values come from ModeloBiblioteca::menu; one that is not listed here does nothing.
void PantallaBiblioteca::menu(const QString& valor, const Cancion& cancion) {
    if (valor == QLatin1String("datos")) {
        editarDatos(cancion);
    } else if (valor == QLatin1String("letra")) {
        // Returning from the lyrics editor does not rebuild: the cards show title, artist, length
        // and score, but no lyrics.
        if (destinos_.editorLetra) empujar(destinos_.editorLetra(cancion), false);
    } else if (valor == QLatin1String("borrar")) {
        borrar(cancion);
    }
}
