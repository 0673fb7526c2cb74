// The application's one visual style: dark theme, text roles, the numeric
// text style and the generated cover colours. Dark only; no light variant.
#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>
#include <QString>
#include <optional>
#include <utility>

class QApplication;

namespace Escena {

// Colours of the scheme and the fixed colours the components use (ARGB).
namespace color {
inline constexpr QRgb primario = 0xFFFF4F7B;
inline constexpr QRgb sobrePrimario = 0xFF1A0A12;
inline constexpr QRgb contenedorPrimario = 0xFF4A1A2C;
inline constexpr QRgb secundario = 0xFF8B6CFF;
inline constexpr QRgb terciario = 0xFF3EE6B5;
inline constexpr QRgb error = 0xFFFF6B6B;
inline constexpr QRgb superficie = 0xFF0C0A12;
inline constexpr QRgb sobreSuperficie = 0xFFF4F0FB;
inline constexpr QRgb contenedorBajo = 0xFF12101B;
inline constexpr QRgb contenedor = 0xFF191623;
inline constexpr QRgb contenedorAlto = 0xFF221E2F;
inline constexpr QRgb contenedorMasAlto = 0xFF2A2540;
inline constexpr QRgb sobreVariante = 0xFFA59FB8;
inline constexpr QRgb contorno = 0xFF4A4064;
inline constexpr QRgb contornoVariante = 0xFF2C2740;
inline constexpr QRgb fondoDialogo = 0xFF1E1A2B;
inline constexpr QRgb contornoDialogo = 0xFF3A3352;
inline constexpr QRgb fondoBanner = 0xFF241A22;
inline constexpr QRgb pista = 0xFF6D6782;  // hints, captions, switch thumb when off
}  // namespace color

// The fifteen standard text roles; the first seven take the heading font.
enum class RolTexto {
    displayGrande,
    displayMedio,
    displayPequeno,
    titularGrande,
    titularMedio,
    titularPequeno,
    tituloGrande,
    tituloMedio,
    tituloPequeno,
    cuerpoGrande,
    cuerpoMedio,
    cuerpoPequeno,
    etiquetaGrande,
    etiquetaMedia,
    etiquetaPequena,
};

// A text style: font plus an optional colour (none: inherit the surrounding text's).
struct EstiloTexto {
    QFont fuente;
    std::optional<QColor> color;
    qreal alturaLinea = 0;  // multiple of the size; 0 for the toolkit's default
};

// The theme as Qt applies it: palette, component style sheet and base font.
struct Tema {
    QPalette paleta;
    QString hojaEstilo;
    QFont fuente;
};

// Builds a new theme on every call; holds no state.
Tema tema();
// Installs the theme on the application (Fusion style, palette, sheet, font).
void aplicar(QApplication& app, const Tema& t);

// Style of one text role.
EstiloTexto estilo(RolTexto rol);

// Numbers and short display texts: tabular digits so changing numbers do not jitter.
EstiloTexto cifra(qreal tamano, std::optional<QColor> color = std::nullopt, int peso = 700);

// The heading font family chain, for texts drawn by hand.
QStringList familiasTitulo();

// The two colours of a generated cover for a title: a 31-multiplier hash over
// the title's UTF-16 code units, modulo the six pairs.
std::pair<QColor, QColor> portada(const QString& titulo);
// The index (0..5) of that pair; exposed for tests and for the cover element.
int indicePortada(const QString& titulo);

// The accent gradient spanning [x0, x1] horizontally.
QLinearGradient degradadoAcento(qreal x0, qreal x1);

// Font weights as Qt expects them from CSS-style numbers (100..900).
QFont::Weight peso(int css);

}  // namespace Escena
