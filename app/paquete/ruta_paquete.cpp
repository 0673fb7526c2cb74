#include "paquete/ruta_paquete.h"

#include <QStringList>

std::optional<QString> normalizarRutaPaquete(const QString& nombre) {
    QString n = nombre;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "/x" is rooted and "//server/share" a network path.
    if (n.startsWith(QLatin1Char('/'))) return std::nullopt;
    // "C:" followed by anything: absolute ("C:\x") or relative to the
    // current folder of drive C ("C:x"); neither belongs to the song folder.
    if (n.size() >= 2 && n[1] == QLatin1Char(':') && n[0].isLetter()) return std::nullopt;

    QStringList segmentos;
    for (const QString& s : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (s == QLatin1String(".")) continue;
        if (s == QLatin1String("..") && !segmentos.isEmpty() &&
            segmentos.last() != QLatin1String(".."))
            segmentos.removeLast();
        else
            segmentos.append(s);
    }
    const QString resultado = segmentos.join(QLatin1Char('/'));
    // Also refuses names that merely begin with two dots ("..x"), as the
    // format has always done.
    if (resultado.isEmpty() || resultado.startsWith(QLatin1String(".."))) return std::nullopt;
    return resultado;
}

bool esNombreCarpetaSimple(const QString& nombre) {
    // A NUL would cut the path short in every system call (naming another
    // song's folder); other control characters are no name a user gave.
    for (const QChar c : nombre)
        if (c.category() == QChar::Other_Control) return false;
    return !nombre.isEmpty() && !nombre.contains(QLatin1Char('/')) &&
           !nombre.contains(QLatin1Char('\\')) && !nombre.contains(QLatin1Char(':')) &&
           nombre != QLatin1String(".") && nombre != QLatin1String("..");
}
