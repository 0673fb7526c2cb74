#include "paquete/textos_paquete.h"

namespace textos {

QString faltaManifestJson() { return QStringLiteral("Falta manifest.json"); }
QString noEsPaqueteCancion() { return QStringLiteral("No es un paquete de canción"); }
QString paqueteVersionActualizaApp(const QString& v) {
    return QStringLiteral("Paquete de la versión %1: actualiza la app").arg(v);
}
QString rutaNoValidaPaquete() { return QStringLiteral("Ruta no válida en el paquete"); }
QString paqueteDanado(const QString& n) { return QStringLiteral("Paquete dañado: ") + n; }
QString cancionEstaUsoCierralaVuelve() {
    return QStringLiteral("La canción está en uso. Ciérrala y vuelve a intentarlo.");
}
QString tituloNoPuedeEstarVacio() { return QStringLiteral("El título no puede estar vacío"); }
QString faltaEspacioDiscoHacenFalta(const QString& necesario, const QString& libre) {
    return QStringLiteral("Falta espacio en el disco: hacen falta ") + necesario +
           QStringLiteral(" y hay ") + libre + QStringLiteral(" libres.");
}

}  // namespace textos
