#include "pantallas/cantar/lista_tomas.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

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
    const auto mejor = historial.mejorToma(cancion, [&dir](const QString& nombre) {
        return QFileInfo(dir.filePath(nombre)).isFile();
    });
    for (const QString& ruta : rutas) {
        const QString nombre = QFileInfo(ruta).fileName();
        filas.push_back({ruta, nombreToma(ruta), historial.puntosDeToma(cancion, nombre),
                         mejor && *mejor == nombre});
    }
    return filas;
}

QString ListaTomas::nombreToma(const QString& ruta) {
    const QString base = QFileInfo(ruta).completeBaseName();
    static const QRegularExpression sello(
        QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})_([0-9]{2})([0-9]{2})([0-9]{2})$"));
    const auto m = sello.match(base);
    if (!m.hasMatch()) return base;
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg(m.captured(3), m.captured(2), m.captured(1), m.captured(4), m.captured(5),
             m.captured(6));
}
