/*
 * Makes the screenshot folder on each call, beside the fixtures.
 */
#include "soporte/app_qt.h"

#include <QDir>

namespace velisto::prueba {

QString carpetaArtefactos() {
    const QString ruta = QStringLiteral(VELISTO_FIXTURES "/../artefactos");
    QDir().mkpath(ruta);
    // absolutePath() also folds away the "..".
    return QDir(ruta).absolutePath();
}

}  // namespace velisto::prueba
