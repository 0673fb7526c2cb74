/*
 * Holds one constant record per edition and derives from its `edicion` field the names and paths
 * that differ. Callers reach the active record through funcionesEdicion(), which picks it once and
 * then answers the same reference.
 */
#include "comun/funciones_edicion.h"

// A build setting (CMake's VELISTO_SERVIDOR_DESCARGAS).
const QString FuncionesEdicion::servidorDescargas = QStringLiteral(VELISTO_SERVIDOR_DESCARGAS);

// The values are positional, in the order of the struct's fields; moving a bool field there would
// silently swap switches here.
const FuncionesEdicion FuncionesEdicion::pro{
    Edicion::pro, ControlTono::completo,  true, true, true, true, true,
    true,         EfectosToma::completos, true};

const FuncionesEdicion FuncionesEdicion::party{
    Edicion::party, ControlTono::sencillo,  true, false, false, false, false,
    false,          EfectosToma::sencillos, false};

QString FuncionesEdicion::nombreApp() const {
    return edicion == Edicion::party ? QStringLiteral("Velisto Party")
                                     : QStringLiteral("Velisto Pro");
}

QString FuncionesEdicion::carpetaDatos() const {
    return edicion == Edicion::party ? QStringLiteral("Velisto Party") : QStringLiteral("Velisto");
}

// All final slashes go first: "servidor//" in the party edition gives
// "servidor/descargas/app-party/actualizaciones.json".
QString FuncionesEdicion::urlActualizaciones(const QString& servidor) const {
    QString base = servidor;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString parte =
        edicion == Edicion::party ? QStringLiteral("app-party") : QStringLiteral("app");
    return base + QStringLiteral("/descargas/") + parte + QStringLiteral("/actualizaciones.json");
}

const FuncionesEdicion& funcionesEdicion() {
    static const FuncionesEdicion& f = edicionDe(edicionCompilada()) == Edicion::party
                                           ? FuncionesEdicion::party
                                           : FuncionesEdicion::pro;
    return f;
}
