#include "pantallas/ajustes/calibracion.h"

#include <cmath>

#include "l10n/idioma.h"
#include "pantallas/ajustes/reglas_ajustes.h"

Calibracion::Calibracion(std::function<void(double)> guardarLatencia)
    : guardarLatencia_(std::move(guardarLatencia)) {}

bool Calibracion::iniciar(MotorCalibracion& motor) {
    motor.pausar();
    if (!motor.calibrarIniciar()) {
        // Copied now: the engine's text is replaced by its next failure.
        const QString error = motor.ultimoError();
        mensaje_ = [error] { return l10n::tr().noPudoCalibrar(error); };
        calibrando_ = false;
        return false;
    }
    calibrando_ = true;
    mensaje_ = [] { return l10n::tr().escuchandoClics(); };
    return true;
}

bool Calibracion::sondear(MotorCalibracion& motor) {
    if (!calibrando_) return false;
    const EstadoCalibracion e = motor.calibrarEstado();
    if (e.estado == 0) return true;
    calibrando_ = false;
    if (e.estado == 1) {
        const double latencia = e.latencia;
        const double dispersion = e.dispersion;
        // The result is shown even when saving it fails (the record in memory
        // still holds it); the failure goes on to the caller.
        mensaje_ = [latencia, dispersion] { return textoResultado(latencia, dispersion); };
        guardarLatencia_(e.latencia);
    } else {
        mensaje_ = [] { return l10n::tr().noOyeronBienClicsSube(); };
    }
    return false;
}

std::optional<QString> Calibracion::mensaje() const {
    if (!mensaje_) return std::nullopt;
    return mensaje_();
}

QString Calibracion::textoResultado(double latenciaS, double dispersionMs) {
    return l10n::tr().latenciaMsDispersionMs(l10n::Entero(reglasAjustes::milisegundos(latenciaS)),
                                             QString::number(dispersionMs, 'f', 1));
}
