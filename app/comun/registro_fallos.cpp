/*
 * Defines the velisto log category and writes failures as "place: reason" warnings.
 */
#include "comun/registro_fallos.h"

Q_LOGGING_CATEGORY(lcVelisto, "velisto")

void registrarFallo(const char* donde, const char* motivo) {
    qCWarning(lcVelisto, "%s: %s", donde, motivo);
}
