/*
 * Turns the service's JSON for one cloud job into a checked snapshot and picks the text its card
 * shows. The small readers treat null as absent and raise ErrorTipoDatos for a wrong kind, so
 * json() either returns a filled job or throws. pasoLegible() then works from the stored fields
 * alone, looking at the state before the step.
 */
#include "nube/trabajo_nube.h"

#include "comun/errores.h"
#include "l10n/idioma.h"

namespace {

// The pointer leads into `j`, so it is valid while `j` lives unchanged.
const Json* miembro(const Json& j, const char* nombre) {
    const auto it = j.find(nombre);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

[[noreturn]] void tipo(const char* nombre, const char* clase) {
    throw ErrorTipoDatos(
        QStringLiteral("member \"%1\" is not %2").arg(QLatin1String(nombre), QLatin1String(clase)));
}

std::optional<QString> texto(const Json& j, const char* nombre) {
    const Json* m = miembro(j, nombre);
    if (!m) return std::nullopt;
    if (!m->is_string()) tipo(nombre, "a text");
    return QString::fromStdString(m->get<std::string>());
}

// A null counts as missing here, while a number raises the wrong-kind error from texto().
QString requerido(const Json& j, const char* nombre) {
    auto t = texto(j, nombre);
    if (!t)
        throw ErrorTipoDatos(QStringLiteral("missing member \"%1\"").arg(QLatin1String(nombre)));
    return *t;
}

}  // namespace

TrabajoNube TrabajoNube::json(const Json& j) {
    if (!j.is_object()) throw ErrorTipoDatos(QStringLiteral("a cloud job is not an object"));
    TrabajoNube t;
    t.id = requerido(j, "id");
    t.estado = requerido(j, "estado");
    t.paso = texto(j, "paso");
    if (const Json* p = miembro(j, "progreso")) {
        if (!p->is_number()) tipo("progreso", "a number");
        t.progreso = p->get<double>();
    }
    t.cancion = texto(j, "cancion");
    if (const Json* r = miembro(j, "reutilizada")) {
        if (!r->is_boolean()) tipo("reutilizada", "a boolean");
        t.reutilizada = r->get<bool>();
    }
    t.error = texto(j, "error");
    texto(j, "titulo");  // unused, but its kind is checked
    if (const Json* d = miembro(j, "duracion_s"); d && !d->is_number())
        tipo("duracion_s", "a number");
    return t;
}

// The four states tested first win over `paso`: "en_cola" with step "letra" still shows the queue
// text. An absent or unknown step ends at the general processing text, so a new step name from the
// service needs no change here.
QString TrabajoNube::pasoLegible() const {
    const auto& t = l10n::tr();
    if (estado == QLatin1String("esperando_subida")) return t.subiendoAudio();
    if (estado == QLatin1String("en_cola")) return t.cola();
    if (estado == QLatin1String("listo"))
        return reutilizada ? t.listaYaEstabaProcesada() : t.lista();
    if (estado == QLatin1String("error")) return error.value_or(t.noPudoProcesar());
    const QString p = paso.value_or(QString());
    if (p == QLatin1String("separacion")) return t.separandoVoz();
    if (p == QLatin1String("melodia")) return t.sacandoMelodia();
    if (p == QLatin1String("letra")) return t.transcribiendoLetra();
    if (p == QLatin1String("analisis")) return t.analizandoRitmo();
    if (p == QLatin1String("empaquetar")) return t.guardando();
    return t.procesando();
}
