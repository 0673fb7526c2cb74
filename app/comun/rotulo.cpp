/*
 * Sets a bold, letter-spaced font and the hint colour once, then shows its text in upper case.
 */
#include "comun/rotulo.h"

#include "comun/escena.h"

Rotulo::Rotulo(const QString& texto, QWidget* padre) : QLabel(padre) {
    setTextFormat(Qt::PlainText);
    QFont f = font();
    // Turns 11.5 pixels into points for this screen's density: at 96 dpi, 11.5 * 72 / 96 = 8.625.
    f.setPointSizeF(11.5 * 72.0 / logicalDpiY());
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(Escena::color::pista));
    setPalette(pal);
    // HexArgb keeps the colour's alpha in the style sheet.
    setStyleSheet(QStringLiteral("color: %1;")
                      .arg(QColor::fromRgba(Escena::color::pista).name(QColor::HexArgb)));
    ponerTexto(texto);
}

void Rotulo::ponerTexto(const QString& texto) {
    // Locale-independent case mapping: QString::toUpper uses the Unicode
    // default mapping, never a language's special rules.
    setText(texto.toUpper());
}
