// The user-visible texts of the song library, read from the current
// catalogue at the moment of each failure.
#pragma once

#include <QString>

namespace textos {

QString faltaManifestJson();
QString noEsPaqueteCancion();
QString paqueteVersionActualizaApp(const QString& version);
QString rutaNoValidaPaquete();
QString paqueteDanado(const QString& nombres);
QString cancionDanada(const QString& archivo);
QString cancionEstaUsoCierralaVuelve();
QString tituloNoPuedeEstarVacio();
QString faltaEspacioDiscoHacenFalta(const QString& necesario, const QString& libre);

}  // namespace textos
