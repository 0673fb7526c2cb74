/*
 * Copies a template while replacing its numbered placeholders, looking ahead at each opening brace
 * to tell a placeholder from literal text.
 */
#include "l10n/plantilla.h"

namespace l10n {

QString rellenarPlantilla(QStringView plantilla, std::initializer_list<QStringView> valores) {
    // A size hint only: a placeholder used twice may still make the text grow.
    qsizetype total = plantilla.size();
    for (QStringView v : valores) total += v.size();
    QString salida;
    salida.reserve(total);

    const qsizetype n = plantilla.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = plantilla[i];
        if (c == u'{') {
            // Read "{digits}"; anything else is literal text.
            qsizetype j = i + 1;
            long long numero = 0;
            // At most three ASCII digits are read, which keeps `numero` small; in "{1000}" the
            // fourth digit stands where the closing brace should be, so the text stays literal.
            while (j < n && j - i <= 3 && plantilla[j].isDigit() && plantilla[j].unicode() < 128) {
                numero = numero * 10 + (plantilla[j].unicode() - u'0');
                ++j;
            }
            if (j > i + 1 && j < n && plantilla[j] == u'}' && numero >= 1 &&
                numero <= static_cast<long long>(valores.size())) {
                salida += *(valores.begin() + (numero - 1));
                i = j + 1;
                continue;
            }
        }
        salida += c;
        ++i;
    }
    return salida;
}

}  // namespace l10n
