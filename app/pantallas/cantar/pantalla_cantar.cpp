/*
 * Runs the singing session of one song around an EstadoCantar and shows its view or an error text.
 * The constructor builds only the shell: title bar, a stack with an empty view holder and an error
 * label, and a ticker at rest. The first activation leads to `arrancar`, which finds the engine,
 * makes the state and the fitting view, starts the ticker and puts off the song's load. From then
 * on the state calls back into the screen: `reconstruir` picks the page and updates the view, and
 * `finToma` passes a finished take to the CierreToma.
 */
#include "pantallas/cantar/pantalla_cantar.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "comun/aviso.h"
#include "comun/barra_superior.h"
#include "comun/errores.h"
#include "comun/funciones_edicion.h"
#include "comun/navegador.h"
#include "comun/registro_fallos.h"
#include "comun/ticker.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/cierre_toma.h"
#include "pantallas/cantar/dialogo_frases.h"
#include "pantallas/cantar/traduccion_cantar.h"
#include "pantallas/cantar/vista_cantar.h"
#include "pantallas/cantar/vista_fiesta.h"
#include "practica/historial.h"

PantallaCantar::PantallaCantar(Cancion cancion, TurnoCantar* turno, MotorNucleo* motor,
                               QWidget* padre)
    : Pantalla(padre), cancion_(std::move(cancion)), turno_(turno), motorFijo_(motor) {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    barra_ = new BarraSuperior(this);
    raiz->addWidget(barra_);

    cuerpo_ = new QStackedWidget(this);
    vista_ = crearVista();
    error_ = new QLabel(cuerpo_);
    error_->setObjectName(QStringLiteral("errorCantar"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    error_->setContentsMargins(24, 24, 24, 24);
    cuerpo_->addWidget(vista_);
    cuerpo_->addWidget(error_);
    raiz->addWidget(cuerpo_, 1);

    // The ticker exists before the state does, hence the test; `arrancar` starts it.
    ticker_ = new Ticker(this, [this](double) {
        if (estado_) estado_->tick();
    });
    connect(this, &Pantalla::activaCambio, this, [this](bool a) { alActivar(a); });
    // Needs the bar and both pages of the stack, so it comes after them.
    retraducir();
}

PantallaCantar::~PantallaCantar() {
    // Leaving: the take stops and the engine pauses; the stems stay loaded
    // for the next screen that plays. After the shut-down there is no engine
    // to talk to.
    if (estado_ && !(entorno_ && entorno_->cerrado()))
        vigilar("cantar.cerrar", [&] { estado_->terminar(); });
}

// An empty holder with a layout: the real view needs the state, so `arrancar` adds it later.
QWidget* PantallaCantar::crearVista() {
    auto* w = new QWidget(cuerpo_);
    w->setObjectName(QStringLiteral("vistaCantar"));
    auto* capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 0, 0, 0);
    return w;
}

// Also runs from the constructor, when there is no state and no view yet; `reconstruir` tests for
// each of them.
void PantallaCantar::retraducir() {
    QString titulo;
    try {
        titulo = cancion_.titulo();
    } catch (const std::exception&) {
        // A manifest without a title still opens; the load shows the fault.
    }
    barra_->titulo()->setText(titulo);
    reconstruir();
}

QString PantallaCantar::textoError() const {
    return cuerpo_->currentWidget() == error_ ? error_->text() : QString();
}

void PantallaCantar::alActivar(bool activa) {
    if (!activa || iniciada_) return;
    // Set before the start is tried, so later activations neither start a second session nor
    // repeat a failed one.
    iniciada_ = true;
    entorno_ = entorno();
    if (!entorno_) {
        registrarFallo("cantar", "singing screen outside an environment");
        return;
    }
    vigilar("cantar.arrancar", [&] { arrancar(); });
}

void PantallaCantar::alEncontrarEntorno(Entorno& e) {
    // Once the environment begins to close, no more frames may reach the state, which talks to the
    // engine.
    connect(&e, &Entorno::cerrando, this, [this] { ticker_->detener(); });
}

void PantallaCantar::arrancar() {
    MotorNucleo* motor = motorFijo_;
    if (!motor) {
        try {
            // Getting the engine can throw. The text is then kept in `errorMotor_` and the start
            // ends here, with no state, no view and the ticker at rest, so the error page is what
            // remains.
            motor = &entorno_->nucleo();
        } catch (const std::exception& e) {
            errorMotor_ = l10n::tr().noPudoAbrirCancion(textoFallo(e));
            reconstruir();
            return;
        }
    }
    // Without a working audio device the song cannot be heard: say why, in
    // the core's words.
    if (!motorFijo_ && entorno_->avisoAudio()) Aviso::mostrar(this, *entorno_->avisoAudio());
    // The state's way back to the screen. These lambdas hold the screen by plain pointer, which
    // works because the screen owns the state.
    EntornoCantar ec;
    ec.aviso = [this](const QString& texto) { Aviso::mostrar(this, texto); };
    ec.reconstruir = [this] { reconstruir(); };
    ec.despues = [this](std::function<void()> paso) {
        // Runs the step on a later turn of the event loop. With the screen as the timer's context,
        // Qt drops the step if the screen is destroyed first; it is also skipped when the state is
        // no longer `vigente`.
        QTimer::singleShot(0, this, [this, paso = std::move(paso)] {
            if (estado_ && estado_->vigente()) vigilar("cantar.despues", paso);
        });
    };
    ec.salir = [this] { salir(); };
    ec.latencia = [this] { return entorno_->latencia(); };
    ec.elegirFrase = [this](std::function<void(std::optional<int>)> r) {
        elegirFrase(std::move(r));
    };
    estado_ =
        std::make_unique<EstadoCantar>(cancion_, *motor, entorno_->historial(), entorno_->ajustes(),
                                       std::move(ec), turno_, funcionesEdicion().dificultadExperto);
    // The result dialog may outlive the screen: its late steps find it gone.
    QPointer<PantallaCantar> yo(this);
    cierre_ = std::make_unique<CierreToma>(
        this, [yo]() -> EstadoCantar* { return yo ? yo->estado_.get() : nullptr; },
        [yo] {
            if (yo) yo->salir();
        },
        [this](const QString& texto) { Aviso::mostrar(this, texto); },
        [this] { return entorno_ ? entorno_->ajustes().perfilVoz : std::nullopt; });
    // Connected before `iniciar`, and after `cierre_` exists, so no take can end without being
    // handled.
    estado_->alTerminarToma = [this](const FinToma& fin) { finToma(fin); };
    estado_->iniciar();
    // The layout and controls outside a party turn (a party turn has its own
    // view).
    if (!turno_) {
        AjustesVista av;
        av.ajustes = &entorno_->ajustes();
        av.guardar = [this] { entorno_->guardarAjustes(); };
        av.latencia = [this] { return entorno_->latencia(); };
        vistaCantar_ = new VistaCantar(*estado_, *this, *barra_, std::move(av));
        Entorno* entorno = entorno_;
        // The cloud is passed as a function, so it is not fetched here but when the translation
        // asks for it. The lambda copies the environment's pointer and does not hold the screen.
        vistaCantar_->ponerTraduccion(new TraduccionCantar(
            cancion_, Entorno::usaNube(), [entorno]() -> Nube& { return entorno->nube(); }, this));
        vista_->layout()->addWidget(vistaCantar_);
    } else {
        // A party turn fills the window with its own view and keys; there is
        // no title bar to leave by.
        QPointer<PantallaCantar> yo(this);
        vistaFiesta_ = new VistaFiesta(*estado_, [yo] {
            if (yo) yo->salir();
        });
        vista_->layout()->addWidget(vistaFiesta_);
        barra_->hide();
        // With the proxy, focus given to the screen itself also lands on the party view, so its
        // keys keep working.
        setFocusProxy(vistaFiesta_);
        vistaFiesta_->setFocus();
    }
    // Frames run from here on, before the song is loaded.
    ticker_->iniciar();
    // The song loads once the first frame is on screen.
    QTimer::singleShot(0, this, [this] {
        if (estado_) vigilar("cantar.cargar", [&] { estado_->cargarCancion(); });
    });
    reconstruir();
}

void PantallaCantar::reconstruir() {
    QString texto = errorMotor_;
    // The two texts never compete: an engine fault leaves no state behind.
    if (estado_ && estado_->error) texto = *estado_->error;
    error_->setText(texto);
    // The party view shows a failed song itself, and keeps its keys.
    cuerpo_->setCurrentWidget(texto.isEmpty() || (vistaFiesta_ && errorMotor_.isEmpty()) ? vista_
                                                                                         : error_);
    if (vistaCantar_) vistaCantar_->actualizar();
    if (vistaFiesta_) vistaFiesta_->actualizar();
    // Emitted last, so listeners find the right page and an updated view.
    Q_EMIT cambiado();
}

void PantallaCantar::finToma(const FinToma& fin) {
    if (cierre_) cierre_->alTerminar(fin);
}

void PantallaCantar::salir() {
    // Without a navigator around the screen, leaving does nothing.
    if (Navegador* n = navegador()) n->cerrar(this);
}

void PantallaCantar::elegirFrase(std::function<void(std::optional<int>)> respuesta) {
    if (!estado_) return;
    std::vector<DialogoFrases::Opcion> opciones;
    const auto& frases = estado_->melodia.frases;
    // Option i is phrase i: the list keeps the melody's order and leaves none out.
    for (size_t i = 0; i < frases.size(); ++i)
        opciones.push_back({frases[i].inicio, estado_->textoFrase(static_cast<int>(i))});
    // True while the history has no entry for this song.
    const bool consejo = estado_->historial().deCancion(cancion_.id()).empty();
    QPointer<PantallaCantar> yo(this);
    DialogoFrases::abrir(this, opciones, consejo, [yo, respuesta](std::optional<int> i) {
        // An answer that comes after the screen is gone is dropped, because `respuesta` came from
        // its state. An empty answer is passed on as it is.
        if (!yo) return;
        vigilar("cantar.frase", [&] { respuesta(i); });
    });
}
