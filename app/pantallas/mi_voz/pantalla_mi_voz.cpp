/*
 * Ties the voice test and the two history cards to the environment and the engine. A start request
 * passes through the permission callback to conPermiso, which opens the test and starts the timer;
 * ticks then feed frames to the test, and listo closes a step or, after the last one, hands the
 * profile on to be stored. Engine exceptions end up as a hint on the card or a log entry. The
 * timer belongs to a running test, so the paths that end a test stop it too.
 */
#include "pantallas/mi_voz/pantalla_mi_voz.h"

#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include "comun/aviso.h"
#include "comun/barra_superior.h"
#include "comun/errores.h"
#include "comun/marco_desplazable.h"
#include "comun/plataforma.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/mi_voz/progreso_voz.h"
#include "pantallas/mi_voz/tarjeta_logros.h"
#include "pantallas/mi_voz/tarjeta_progreso.h"
#include "pantallas/mi_voz/tarjeta_prueba_voz.h"

PantallaMiVoz::PantallaMiVoz(QWidget* padre) : Pantalla(padre) {
    setObjectName(QStringLiteral("pantallaMiVoz"));
    permiso_ = [](std::function<void(bool)> r) { Plataforma::pedirMicrofono(std::move(r)); };
    temporizador_ = new QTimer(this);
    temporizador_->setInterval(PruebaVoz::kPeriodoMs);
    connect(temporizador_, &QTimer::timeout, this, [this] { tic(); });

    const MarcoDesplazable marco =
        montarMarcoDesplazable(this, QStringLiteral("barraMiVoz"), QStringLiteral("cuerpoMiVoz"));
    titulo_ = marco.barra->titulo();
    QWidget* cuerpo = marco.cuerpo;
    auto* v = new QVBoxLayout(cuerpo);
    v->setContentsMargins(16, 16, 16, 24);
    v->setSpacing(16);
    tarjetaPrueba_ = new TarjetaPruebaVoz(cuerpo);
    progreso_ = new TarjetaProgreso(cuerpo);
    logros_ = new TarjetaLogros(cuerpo);
    v->addWidget(tarjetaPrueba_);
    v->addWidget(progreso_);
    v->addWidget(logros_);
    v->addStretch();

    connect(tarjetaPrueba_, &TarjetaPruebaVoz::empezar, this, [this] { empezarTest(); });
    connect(tarjetaPrueba_, &TarjetaPruebaVoz::listo, this, [this] { listo(); });
    connect(tarjetaPrueba_, &TarjetaPruebaVoz::cancelar, this, [this] { cancelar(); });
    connect(this, &Pantalla::activaCambio, this, [this](bool activa) {
        vigilar("miVoz.activa", [&] {
            if (activa)
                reconstruir();
            else
                terminar();  // leaving the screen ends a running test
        });
    });
    retraducir();
}

PantallaMiVoz::~PantallaMiVoz() {
    // Switches the engine's listening off if a test is still running when the screen is destroyed;
    // at rest the engine is not touched.
    vigilar("miVoz.cerrar", [&] { terminar(); });
}

void PantallaMiVoz::alEncontrarEntorno(Entorno& e) {
    connect(&e, &Entorno::cerrando, this,
            [this] { vigilar("miVoz.cerrando", [&] { terminar(); }); });
    connect(&e, &Entorno::cambiado, this,
            [this] { vigilar("miVoz.reconstruir", [&] { reconstruir(); }); });
}

// An injected source wins and needs no environment. Either way the call may throw, so callers take
// the engine inside a try block and pass the failure to fallo or, in terminar, to the log.
MotorNucleo& PantallaMiVoz::motor() {
    if (fuenteMotor_) return fuenteMotor_();
    Entorno* e = entorno();
    if (!e) throw std::logic_error("my-voice screen outside an environment");
    return e->nucleo();  // ErrorNucleo when no engine can be made
}

bool PantallaMiVoz::escuchando() const {
    return temporizador_->isActive();
}

void PantallaMiVoz::retraducir() {
    titulo_->setText(l10n::tr().miVoz());
    reconstruir();
}

void PantallaMiVoz::reconstruir() {
    vigilar("miVoz.reconstruir", [&] {
        // The environment is looked up only when there is a navigator. Without either, as may
        // happen when the constructor calls retraducir, the cards are left unfilled.
        Entorno* e = navegador() ? entorno() : nullptr;
        if (!e) return;
        mostrarPrueba();
        progreso_->mostrar(ProgresoVoz::de(e->historial()));
        logros_->mostrar(e->historial());
    });
}

void PantallaMiVoz::mostrarPrueba() {
    Entorno* e = entorno();
    tarjetaPrueba_->mostrar(prueba_, e ? e->ajustes().perfilVoz : std::nullopt);
}

void PantallaMiVoz::fallo(const std::exception& e) {
    // The card shows what failed; the steps done before it stay done.
    prueba_.ponerMensaje(textoFallo(e));
    registrarFallo("miVoz", e.what());
    // A test that failed to start, or failed while ending, is at rest and needs no more ticks. A
    // failure in the middle of a step leaves the timer running, so the next tick reads the engine
    // again.
    if (prueba_.paso() == PruebaVoz::Paso::reposo) temporizador_->stop();
}

void PantallaMiVoz::empezarTest() {
    if (prueba_.paso() != PruebaVoz::Paso::reposo) return;
    // The permission answer may arrive after this screen is gone; the QPointer is then null and
    // the answer is dropped. The inner vigilar is there because the outer one may have returned by
    // that time.
    QPointer<PantallaMiVoz> yo(this);
    vigilar("miVoz.permiso", [&] {
        permiso_([yo](bool concedido) {
            if (yo) vigilar("miVoz.empezar", [&] { yo->conPermiso(concedido); });
        });
    });
}

void PantallaMiVoz::conPermiso(bool concedido) {
    // The answer may come after the user has left or a test has started.
    if (!activa() || prueba_.paso() != PruebaVoz::Paso::reposo) return;
    // A refusal only sets the hint: the step stays at reposo and the timer is not started.
    if (!concedido) {
        prueba_.sinPermiso();
    } else {
        try {
            prueba_.empezar(motor());
            // Started after empezar has succeeded, so an engine failure leaves the screen without
            // ticks.
            temporizador_->start();
        } catch (const std::exception& e) {
            fallo(e);
        }
    }
    mostrarPrueba();
}

void PantallaMiVoz::tic() {
    try {
        // With new frames just the live note is refreshed, and with none nothing is. The whole
        // card is redrawn only after a failure.
        if (prueba_.leer(motor())) tarjetaPrueba_->mostrarNota(prueba_);
    } catch (const std::exception& e) {
        fallo(e);
        mostrarPrueba();
    }
}

void PantallaMiVoz::listo() {
    try {
        const std::optional<PerfilVoz> perfil = prueba_.listo(motor());
        // An accepted high note has put the test back at rest, so the ticks stop before the
        // profile is stored. After the low note or a rejected one the step is still open and the
        // timer goes on.
        if (prueba_.paso() == PruebaVoz::Paso::reposo) temporizador_->stop();
        if (perfil) guardarPerfil(*perfil);
    } catch (const std::exception& e) {
        fallo(e);
    }
    reconstruir();
}

void PantallaMiVoz::guardarPerfil(const PerfilVoz& perfil) {
    Entorno* e = entorno();
    if (!e) return;
    // The profile must be in the settings before they are saved and announced, since the
    // announcement makes this screen rebuild from them.
    e->ajustes().perfilVoz = perfil;
    e->guardarAjustes();  // announces: every screen sees the new profile
    Historial& h = e->historial();
    const std::vector<Logro> nuevos = h.revisarLogros(perfil);
    // The history is saved even when no achievement is new; only the notice depends on that.
    // Several new ones share a single notice, their titles joined by commas.
    h.guardar();
    if (nuevos.empty()) return;
    QStringList titulos;
    for (const Logro& l : nuevos) titulos << l.titulo;
    Aviso::mostrar(this, l10n::tr().logroConseguido2(titulos.join(QStringLiteral(", "))));
}

void PantallaMiVoz::cancelar() {
    // Stopped before the engine call, so an exception there cannot leave the timer running.
    temporizador_->stop();
    try {
        if (prueba_.paso() != PruebaVoz::Paso::reposo) prueba_.cancelar(motor());
    } catch (const std::exception& e) {
        fallo(e);
    }
    mostrarPrueba();
}

// Unlike cancelar, this leaves the card alone and only logs a failure, as it also runs from the
// destructor and on shut-down. A repeated call finds the test at rest and does not reach the
// engine.
void PantallaMiVoz::terminar() {
    temporizador_->stop();
    if (prueba_.paso() == PruebaVoz::Paso::reposo) return;
    try {
        prueba_.cancelar(motor());
    } catch (const std::exception& e) {
        registrarFallo("miVoz.terminar", e.what());
    }
}
