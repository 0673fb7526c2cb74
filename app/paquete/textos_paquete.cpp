/*
 * Forwards each text request to the member of the same name in the catalogue that l10n::tr()
 * gives, with the arguments unchanged. The catalogue is asked for again on every call and no text
 * is stored here, so callers that keep a returned string keep that wording.
 */
#include "paquete/textos_paquete.h"

#include "l10n/idioma.h"

namespace textos {

QString faltaManifestJson() {
    return l10n::tr().faltaManifestJson();
}
QString noEsPaqueteCancion() {
    return l10n::tr().noEsPaqueteCancion();
}
QString paqueteVersionActualizaApp(const QString& v) {
    return l10n::tr().paqueteVersionActualizaApp(v);
}
QString rutaNoValidaPaquete() {
    return l10n::tr().rutaNoValidaPaquete();
}
QString paqueteDanado(const QString& n) {
    return l10n::tr().paqueteDanado(n);
}
QString cancionDanada(const QString& a) {
    return l10n::tr().cancionDanada(a);
}
QString cancionEstaUsoCierralaVuelve() {
    return l10n::tr().cancionEstaUsoCierralaVuelve();
}
QString tituloNoPuedeEstarVacio() {
    return l10n::tr().tituloNoPuedeEstarVacio();
}
QString faltaEspacioDiscoHacenFalta(const QString& necesario, const QString& libre) {
    return l10n::tr().faltaEspacioDiscoHacenFalta(necesario, libre);
}

}  // namespace textos
