/*
 * Builds the scrolling settings page, connects its sections to the settings logic and runs the
 * timer that polls a calibration. A change travels from a section's signal through LogicaAjustes
 * into the environment's record; the environment's announcement then triggers reconstruir(), which
 * reads the record back into the widgets. Until an environment is found, logica() yields null and
 * the handlers that need it do nothing. Calibration is the one flow kept here: calibrar() starts
 * it together with the timer, sondear() advances it until it ends, and terminar() cuts it short.
 */
#include "pantallas/ajustes/pantalla_ajustes.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "comun/barra_superior.h"
#include "comun/escena.h"
#include "comun/funciones_edicion.h"
#include "comun/iconos.h"
#include "comun/interruptor.h"
#include "comun/marco_desplazable.h"
#include "comun/navegador.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/ajustes/logica_ajustes.h"
#include "pantallas/ajustes/piezas_ajustes.h"
#include "pantallas/ajustes/reglas_ajustes.h"
#include "pantallas/ajustes/seccion_acerca.h"
#include "pantallas/ajustes/seccion_dificultad.h"
#include "pantallas/ajustes/seccion_idioma.h"
#include "pantallas/ajustes/seccion_latencia.h"
#include "pantallas/ajustes/seccion_micro.h"
#include "pantallas/ajustes/seccion_procesado.h"
#include "pantallas/ajustes/seccion_retorno.h"
#include "pantallas/ajustes/seccion_sin_cascos.h"
#include "pantallas/ajustes/seccion_subida.h"
#include "pantallas/ajustes/seccion_tele.h"
#include "pantallas/preparar/seccion_version.h"

// The callback looks the logic up when a result arrives, because no environment is known yet while
// the screen is being constructed.
PantallaAjustes::PantallaAjustes(QWidget* padre)
    : Pantalla(padre), calibracion_([this](double segundos) {
          // Saving announces, and the screen rebuilds from it.
          if (LogicaAjustes* l = logica()) l->guardarLatencia(segundos);
      }) {
    setObjectName(QStringLiteral("pantallaAjustes"));
    sondeo_ = new QTimer(this);
    sondeo_->setInterval(Calibracion::kPeriodoMs);
    // sondear() can throw, and Qt does not support exceptions leaving a slot, hence the vigilar
    // wrapper here and in the handlers below.
    connect(sondeo_, &QTimer::timeout, this,
            [this] { vigilar("ajustes.sondeo", [&] { sondear(); }); });
    // The widgets must exist before the activation handler is connected, since reconstruir()
    // dereferences them unchecked.
    construir();
    connect(this, &Pantalla::activaCambio, this, [this](bool a) { alActivar(a); });
}

PantallaAjustes::~PantallaAjustes() {
    terminar();
}

// Runs when the environment announces its closing and again from the destructor, so it has to bear
// being called twice.
void PantallaAjustes::terminar() {
    // A run still going on in the engine is neither read nor stored.
    sondeo_->stop();
    calibracion_.cancelar();
}

// entorno() is called for its effect, not its result: logica_ is filled only by
// alEncontrarEntorno(). The pointer leads into the optional and is not the caller's to keep or
// delete.
LogicaAjustes* PantallaAjustes::logica() {
    entorno();
    return logica_ ? &*logica_ : nullptr;
}

void PantallaAjustes::alEncontrarEntorno(Entorno& e) {
    // Not owned. reconstruir() reads this pointer instead of calling entorno(), so while it is
    // null only the texts and the latency row are filled in.
    entorno_ = &e;
    logica_.emplace(e);
    connect(&e, &Entorno::cerrando, this, [this] { terminar(); });
    // Every change the environment announces shows the settings anew.
    connect(&e, &Entorno::cambiado, this, [this] { vigilar("ajustes", [&] { reconstruir(); }); });
}

// A source set with fijarMotorCalibracion() wins and leaves the environment's engine untouched.
// Otherwise the adapter is made once and stays bound to the Nucleo it was first given. entorno()
// is dereferenced unchecked: calibrar() tests it first, and sondear() gets here only during a run
// that calibrar() started.
MotorCalibracion& PantallaAjustes::motorCalibracion() {
    if (fuenteMotor_) return fuenteMotor_();
    Nucleo& n = entorno()->nucleo();  // throws ErrorNucleo when no engine can be made
    if (!motorNucleo_) motorNucleo_ = std::make_unique<MotorCalibracionNucleo>(n);
    return *motorNucleo_;
}

// Deactivation does nothing here, so a calibration in progress goes on being polled behind another
// screen.
void PantallaAjustes::alActivar(bool activa) {
    if (activa && entorno()) reconstruir();
}

void PantallaAjustes::construir() {
    // Top bar (back arrow and title) over the scrolling sections.
    const MarcoDesplazable marco = montarMarcoDesplazable(this, QStringLiteral("barraAjustes"),
                                                          QStringLiteral("cuerpoAjustes"));
    marco.barra->capa()->insertSpacing(1, 6);
    titulo_ = marco.barra->titulo();
    QWidget* cuerpo = marco.cuerpo;
    auto* v = new QVBoxLayout(cuerpo);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);

    // Each section forwards what the user does; the settings logic acts on it.
    idioma_ = new SeccionIdioma(cuerpo);
    connect(idioma_, &SeccionIdioma::elegido, this, [this](const std::optional<QString>& c) {
        vigilar("ajustes.idioma", [&] {
            if (LogicaAjustes* l = logica()) l->elegirIdioma(c);
        });
    });
    procesado_ = new SeccionProcesado(cuerpo);
    // A page is pushed only if a factory has been set, a navigator is found and the factory
    // returns a screen.
    connect(procesado_, &SeccionProcesado::abrirPreparacion, this, [this] {
        vigilar("ajustes.preparar", [&] {
            if (preparar_ && navegador())
                if (Pantalla* p = preparar_()) navegador()->empujar(p);
        });
    });
    latencia_ = new SeccionLatencia(cuerpo);
    connect(latencia_, &SeccionLatencia::calibrar, this,
            [this] { vigilar("ajustes.calibrar", [&] { calibrar(); }); });
    dificultad_ = new SeccionDificultad(cuerpo);
    connect(dificultad_, &SeccionDificultad::elegida, this, [this](int d) {
        vigilar("ajustes.dificultad", [&] {
            if (LogicaAjustes* l = logica()) l->elegirDificultad(d);
        });
    });
    sinCascos_ = new SeccionSinCascos(cuerpo);
    // Success needs no rebuild here, because the save announces the change and that already
    // triggers one.
    connect(sinCascos_, &SeccionSinCascos::cambiado, this, [this](bool on) {
        vigilar("ajustes.sinCascos", [&] {
            LogicaAjustes* l = logica();
            // No engine: the switch shows the record again (which keeps the value).
            if (l && !l->cambiarSinCascos(on)) reconstruir();
        });
    });
    retorno_ = new SeccionRetorno(cuerpo);
    // The level is shown straight from the step, before the engine is reached, so the display
    // follows the slider even if moverRetorno() fails and announces nothing. Step 7 of 20, for
    // instance, shows 0.35.
    connect(retorno_, &SeccionRetorno::movido, this, [this](int paso) {
        vigilar("ajustes.retorno", [&] {
            LogicaAjustes* l = logica();
            if (!l) return;
            retorno_->mostrarNivel(reglasAjustes::valorRetorno(paso));
            l->moverRetorno(paso, retorno_->arrastrando());
        });
    });
    // Moves made during a drag are announced but not saved; this release is what writes the final
    // level.
    connect(retorno_, &SeccionRetorno::soltado, this, [this] {
        vigilar("ajustes.retorno", [&] {
            if (LogicaAjustes* l = logica()) l->soltarRetorno();
        });
    });
    subida_ = new SeccionSubida(cuerpo);
    connect(subida_, &SeccionSubida::cambiada, this, [this](bool on) {
        vigilar("ajustes.subida", [&] {
            if (LogicaAjustes* l = logica()) l->cambiarSubida(on);
        });
    });
    // The phone microphone and TV serving report their errors on the
    // latency row's message line.
    micro_ = new SeccionMicro(cuerpo);
    tele_ = new SeccionTele(cuerpo);
    // The message is stored as a function returning its text. This one returns the captured string
    // unchanged, so it stays in the language it arrived in.
    auto alError = [this](const QString& mensaje) {
        calibracion_.ponerMensaje([mensaje] { return mensaje; });
        reconstruir();
    };
    connect(micro_, &SeccionMicro::error, this, alError);
    connect(tele_, &SeccionTele::error, this, alError);
    acerca_ = new SeccionAcerca(cuerpo);

    // A divider follows each of these five, and in the next loop one precedes each section, which
    // leaves exactly one between neighbours and none at the top.
    for (QWidget* seccion :
         std::initializer_list<QWidget*>{idioma_, procesado_, latencia_, dificultad_, sinCascos_}) {
        v->addWidget(seccion);
        v->addWidget(piezasAjustes::divisor(cuerpo));
    }
    v->addWidget(retorno_);
    for (QWidget* seccion : std::initializer_list<QWidget*>{static_cast<QWidget*>(micro_),
                                                            static_cast<QWidget*>(tele_)}) {
        v->addWidget(piezasAjustes::divisor(cuerpo));
        v->addWidget(seccion);
    }
    v->addWidget(subida_);  // with its own divider above, hidden together
    v->addWidget(piezasAjustes::divisor(cuerpo));
    v->addWidget(acerca_);
    v->addWidget(new SeccionVersion(cuerpo));
    // The stretch takes up spare height, keeping the sections together at the top of a tall
    // window.
    v->addStretch(1);

    retraducir();
}

void PantallaAjustes::retraducir() {
    reconstruir();
}

// Sets the texts first and then the values. It also runs at the end of construction, before there
// is an environment, so everything ahead of the null check must work without one.
void PantallaAjustes::reconstruir() {
    const auto& t = l10n::tr();
    titulo_->setText(t.ajustes());
    idioma_->retraducir();
    procesado_->retraducir();
    latencia_->retraducir();
    dificultad_->retraducir();
    sinCascos_->retraducir();
    retorno_->retraducir();
    subida_->retraducir();
    acerca_->retraducir();

    Entorno* e = entorno_;
    const std::optional<double> latencia = e ? e->latencia() : std::nullopt;
    latencia_->mostrar(
        calibracion_.calibrando(),
        reglasAjustes::textoLatencia(calibracion_.mensaje(), latencia, e && e->microPorRed()));
    if (!e) return;
    const Ajustes& a = e->ajustes();
    idioma_->mostrar(a.idioma);
    procesado_->mostrar(e->componentes());
    dificultad_->mostrar(
        reglasAjustes::dificultadMostrada(a.dificultad, funcionesEdicion().dificultadExperto));
    sinCascos_->mostrar(a.sinCascos, latencia.has_value());
    // The slider gets the stored level, not the 0 the engine receives while singing without
    // headphones, so the user's choice stays visible.
    retorno_->mostrar(a.retorno, !a.sinCascos);
    micro_->reconstruir(*e);
    tele_->reconstruir(*e);
    subida_->setVisible(!Entorno::usaNube());
    subida_->mostrar(a.subirTemas);

    // If the library cannot be loaded the version stays empty, which the about section shows as
    // not loaded.
    QString version;
    try {
        // Loads the core library but makes no engine.
        version = Nucleo::version();
    } catch (const std::exception&) {
    }
    acerca_->mostrar(version, QDir::toNativeSeparators(
                                  QDir(e->carpetaDatos()).filePath(QStringLiteral("canciones"))));
}

void PantallaAjustes::ponerPreparar(std::function<Pantalla*()> preparar) {
    preparar_ = std::move(preparar);
    procesado_->ponerEntrada(bool(preparar_));
}

// A second press during a run is ignored, so the running calibration is not restarted.
void PantallaAjustes::calibrar() {
    if (!entorno() || calibracion_.calibrando()) return;
    MotorCalibracion* motor = nullptr;
    try {
        motor = &motorCalibracion();
    } catch (const std::exception& e) {
        // No engine: the calibration does not start and nothing is shown.
        registrarFallo("ajustes.calibrar", e.what());
        return;
    }
    // The timer runs only if the flow really started; the rebuild follows either way, to show the
    // state or message it now holds.
    if (calibracion_.iniciar(*motor)) sondeo_->start();
    reconstruir();
}

void PantallaAjustes::sondear() {
    if (!calibracion_.calibrando()) {
        sondeo_->stop();
        return;
    }
    // The step that completes a run may call the constructor's callback, which saves the result,
    // so a failed save surfaces here as an exception.
    bool sigue = false;
    try {
        sigue = calibracion_.sondear(motorCalibracion());
    } catch (...) {
        // Storing the result failed (the settings could not be written):
        // the flow has ended; stop polling and show what it holds.
        sondeo_->stop();
        reconstruir();
        throw;
    }
    // A run can end without saving anything, and then no announcement would refresh the latency
    // row.
    if (!sigue) {
        sondeo_->stop();
        reconstruir();
    }
}
