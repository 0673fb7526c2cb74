/*
 * Runs the range test as a state machine: reposo, grave, agudo and back to reposo. leer keeps a
 * sliding window of frames and listo judges that window, so leer has to be called while the singer
 * holds a note. The window is emptied once a low note is accepted or a high one proves too close,
 * so the same singing is not judged twice.
 */
#include "pantallas/mi_voz/prueba_voz.h"

#include <algorithm>
#include <vector>

#include "l10n/idioma.h"
#include "pantallas/mi_voz/nota_voz.h"

void PruebaVoz::empezar(MotorNucleo& motor) {
    motor.pausar();
    // Frames queued before the test (a song's take, an earlier test) are not
    // the singer's test notes.
    (void)motor.leerTramas();
    motor.escucha(true);
    // Set after the engine calls, so if one of them throws, a test at rest stays at rest.
    paso_ = Paso::grave;
    notaGrave_.reset();
    notaActual_.reset();
    mensaje_.reset();
    tramas_.clear();
}

void PruebaVoz::sinPermiso() {
    mensaje_ = l10n::tr().sinPermisoMicrofonoNoPuede();
}

bool PruebaVoz::leer(MotorNucleo& motor) {
    const std::vector<Trama> nuevas = motor.leerTramas();
    if (nuevas.empty()) return false;
    tramas_.insert(tramas_.end(), nuevas.begin(), nuevas.end());
    // The window is measured from the newest frame, not from a clock: with the last frame at 12.5
    // s, those before 8.5 s go.
    const double desde = tramas_.back().tiempo - kVentanaS;
    // Frames arrive in time order, so the old ones are all at the front.
    while (!tramas_.empty() && tramas_.front().tiempo < desde) tramas_.pop_front();
    notaActual_.reset();
    // Only the newest ten frames of the batch are searched, latest first: of 25, indexes 24 down
    // to 15. If none is voiced, the live note stays empty.
    const std::size_t primera = nuevas.size() > kUltimasTramas ? nuevas.size() - kUltimasTramas : 0;
    for (std::size_t i = nuevas.size(); i-- > primera;) {
        if (nuevas[i].sonora && nuevas[i].midi > 0) {
            notaActual_ = nuevas[i].midi;
            break;
        }
    }
    return true;
}

std::optional<PerfilVoz> PruebaVoz::listo(MotorNucleo& motor) {
    if (paso_ == Paso::reposo) return std::nullopt;
    const std::vector<Trama> buffer(tramas_.begin(), tramas_.end());
    const std::optional<double> nota = notaSostenida(buffer);
    const auto& t = l10n::tr();
    if (!nota) {
        // The step and the buffer are kept, so the singer can go on holding the note and try
        // again.
        mensaje_ = t.noHeOidoNotaMantenida();
        return std::nullopt;
    }
    if (paso_ == Paso::grave) {
        notaGrave_ = *nota;
        paso_ = Paso::agudo;
        mensaje_.reset();
        tramas_.clear();
        return std::nullopt;
    }
    // notaGrave_ has a value here, as agudo is reached only by accepting a low note. From 48, a
    // high note of 52.5 is rejected and 53 passes.
    if (*nota - *notaGrave_ >= kRangoMinimo) {
        const PerfilVoz perfil{*notaGrave_, *nota, reloj_()};
        mensaje_.reset();
        cancelar(motor);
        return perfil;
    }
    mensaje_ = t.notaAgudaTieneEstarEncima(nombreNota(*nota), nombreNota(*notaGrave_));
    tramas_.clear();
    return std::nullopt;
}

void PruebaVoz::cancelar(MotorNucleo& motor) {
    // The state changes before the engine call, so the test is at rest even if that call throws.
    paso_ = Paso::reposo;
    notaActual_.reset();
    motor.escucha(false);
}
