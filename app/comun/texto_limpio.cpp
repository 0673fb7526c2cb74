/*
 * Drops control characters from a text, then trims and shortens it, in that order, so blanks at
 * the ends use up none of the limit.
 */
#include "comun/texto_limpio.h"

QString limpiarTexto(const QString& texto, qsizetype maximo, bool recortar) {
    QString limpio;
    limpio.reserve(texto.size());
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u <= 0x1f || u == 0x7f) continue;
        limpio.append(c);
    }
    if (recortar) limpio = limpio.trimmed();
    if (limpio.size() > maximo) {
        qsizetype corte = maximo;
        // With maximo 3, "ab" plus an emoji (4 units) leaves "ab".
        if (corte > 0 && limpio.at(corte - 1).isHighSurrogate()) --corte;
        limpio.truncate(corte);
    }
    return limpio;
}
