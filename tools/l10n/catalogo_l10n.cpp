// Prints the whole text catalogue of one language for review, one key a line:
//   clave[forma]  (parameter kinds)  text
// Line breaks show as \n and the guest page's markers as \u0001 and \u0002, so
// each text stays on its line.
//
//   catalogo_l10n <de|en|es|fr|it|pt>

#include <QLocale>
#include <QString>
#include <QTextStream>
#include <cstdio>
#include <exception>

#include "l10n/indice_claves.h"
#include "l10n/lookup_app_localizations.h"

namespace {

QString visible(QString texto) {
    texto.replace(u'\\', QStringLiteral("\\\\"));
    texto.replace(u'\n', QStringLiteral("\\n"));
    texto.replace(QChar(0x0001), QStringLiteral("\\u0001"));
    texto.replace(QChar(0x0002), QStringLiteral("\\u0002"));
    return texto;
}

}  // namespace

int main(int argc, char** argv) {
    const QString codigo = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QStringList validos = {"de", "en", "es", "fr", "it", "pt"};
    if (!validos.contains(codigo)) {
        std::fprintf(stderr, "usage: catalogo_l10n <de|en|es|fr|it|pt>\n");
        return 2;
    }
    try {
        const auto catalogo = l10n::lookupAppLocalizations(QLocale(codigo));
        QTextStream salida(stdout);
        salida.setEncoding(QStringConverter::Utf8);
        for (const l10n::EntradaIndice& e : l10n::indiceClaves()) {
            QString clave = QString::fromLatin1(e.clave);
            if (*e.forma) clave += u'[' + QString::fromLatin1(e.forma) + u']';
            salida << clave << "\t(" << e.parametros << ")\t" << visible(e.muestra(*catalogo))
                   << '\n';
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
