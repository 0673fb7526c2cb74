/*
 * Lists the folder's recordings, sorts their paths and joins each one with what the history knows
 * about it. The history is asked once for the best take and once per file for the points.
 */
#include "pantallas/cantar/lista_tomas.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "pantallas/cantar/estado_cantar.h"
#include "practica/historial.h"

std::vector<FilaToma> ListaTomas::leer(const QString& carpeta, const Historial& historial,
                                       const QString& cancion) {
    std::vector<FilaToma> filas;
    QDir dir(carpeta);
    if (!dir.exists()) return filas;
    std::vector<QString> rutas;
    for (const QFileInfo& f :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString ruta = f.absoluteFilePath();
        if (ruta.endsWith(QStringLiteral(".wav"), Qt::CaseSensitive) &&
            !ruta.endsWith(QStringLiteral("_mezcla.wav"), Qt::CaseSensitive))
            rutas.push_back(ruta);
    }
    // Plain UTF-16 comparison: with time-stamp names the newest comes first.
    std::sort(rutas.begin(), rutas.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b) > 0; });
    // The callback tells the history whether a take's file is still in the folder. With no best
    // take the result is empty, and no row is marked.
    const auto mejor = historial.mejorToma(cancion, [&dir](const QString& nombre) {
        return QFileInfo(dir.filePath(nombre)).isFile();
    });
    for (const QString& ruta : rutas) {
        // The history is asked by bare file name, while the row keeps the full path.
        const QString nombre = QFileInfo(ruta).fileName();
        filas.push_back({ruta, EstadoCantar::nombreToma(ruta),
                         historial.puntosDeToma(cancion, nombre), mejor && *mejor == nombre});
    }
    return filas;
}
