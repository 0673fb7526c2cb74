/*
 * Turns the service's JSON answer into an EstadoTrabajo and picks the text shown for its step.
 * Members that `json` does not name are ignored, and a null member is treated like a missing one.
 */
#include "servicio/estado_trabajo.h"

#include "l10n/idioma.h"

namespace {

// `requerido` decides only about absence: a missing or null member throws or yields an empty text,
// while a member of another type throws either way.
QString texto(const Json& j, const char* nombre, bool requerido) {
    const auto it = j.find(nombre);
    if (it == j.end() || it->is_null()) {
        if (requerido)
            throw ErrorTipoDatos(
                QStringLiteral("missing member \"%1\"").arg(QLatin1String(nombre)));
        return {};
    }
    if (!it->is_string())
        throw ErrorTipoDatos(
            QStringLiteral("member \"%1\" is not a text").arg(QLatin1String(nombre)));
    return QString::fromStdString(it->get<std::string>());
}

// Keeps absent apart from empty: null gives `nullopt`, "" gives a present, empty text.
std::optional<QString> opcional(const Json& j, const char* nombre) {
    const auto it = j.find(nombre);
    if (it == j.end() || it->is_null()) return std::nullopt;
    return texto(j, nombre, true);
}

}  // namespace

EstadoTrabajo EstadoTrabajo::json(const Json& j) {
    if (!j.is_object()) throw ErrorTipoDatos(QStringLiteral("a job state is not an object"));
    EstadoTrabajo e;
    e.id = texto(j, "id", true);
    e.estado = texto(j, "estado", true);
    e.mensaje = texto(j, "mensaje", false);
    e.paso = opcional(j, "paso");
    e.paquete = opcional(j, "paquete");
    const auto p = j.find("progreso");
    if (p == j.end() || !p->is_number())
        throw ErrorTipoDatos(QStringLiteral("member \"progreso\" is not a number"));
    e.progreso = p->get<double>();
    return e;
}

// The step wins over the state: with `paso` "letra" and `estado` "en_cola" the text is the step's.
// The queue text needs an absent or unknown step.
QString EstadoTrabajo::pasoLegible() const {
    const auto& t = l10n::tr();
    const QString p = paso.value_or(QString());
    if (p == QLatin1String("subida")) return t.subiendoAudio();
    if (p == QLatin1String("separacion")) return t.separandoVoz();
    if (p == QLatin1String("melodia")) return t.sacandoMelodia();
    if (p == QLatin1String("letra")) return t.transcribiendoLetra();
    if (p == QLatin1String("analisis")) return t.analizandoRitmo();
    if (p == QLatin1String("empaquetar")) return t.guardando();
    if (estado == QLatin1String("en_cola")) return t.cola();
    return t.preparando();
}
