/*
 * Produces the application's look from fixed tables and colour constants. tema() gathers the
 * palette, the style sheet and the base font into one value, and aplicar() installs it together
 * with a customised Fusion style. Code that draws its own text asks estilo() or cifra() for a
 * font, and both go through the same size and weight helpers as the theme. Cover colours come from
 * a hash of the title, so a title gets the same pair each time without anything being stored.
 */
#include "comun/escena.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <array>
#include <cmath>

namespace Escena {

namespace {

// The two ends of a cover's colour pair, as opaque ARGB.
struct Par {
    QRgb a;
    QRgb b;
};

// The order and the number of pairs decide which one a title gets: moving, adding or removing a
// pair changes the covers of existing titles.
constexpr std::array<Par, 6> kPortadas = {{
    {0xFFFF4F7B, 0xFF8B6CFF},
    {0xFFFFC14D, 0xFFFF4F7B},
    {0xFF3EE6B5, 0xFF2B6CFF},
    {0xFF8B6CFF, 0xFF2A1C5C},
    {0xFFFF7A59, 0xFF5B1FA8},
    {0xFF2BD4FF, 0xFFFF4F7B},
}};

// One row of the role table. Rows are found by position, so they must stay in the order of
// RolTexto.
struct Rol {
    // Logical pixels.
    qreal tamano;
    // CSS-style weight, passed through peso().
    int peso;
    // Pixels added between letters, not a percentage.
    qreal espaciado;
    // Line height as a multiple of the size; 0 leaves the toolkit's default.
    qreal altura;
    bool titulo;  // takes the heading font
};

// Sizes, weights, letter spacing and line height of the fifteen roles. The
// body and label roles are the toolkit's standard dark-theme values.
constexpr std::array<Rol, 15> kRoles = {{
    {57, 700, 0.2, 1.12, true},
    {45, 700, 0.2, 1.16, true},
    {36, 700, 0.2, 1.22, true},
    {32, 700, 0.2, 1.25, true},
    {28, 700, 0.2, 1.29, true},
    {24, 700, 0.2, 1.33, true},
    {22, 700, 0.2, 1.27, true},
    {16, 500, 0.15, 1.5, false},
    {14, 500, 0.1, 0, false},
    {16, 400, 0.5, 1.5, false},
    {14, 400, 0.25, 1.43, false},
    {12, 400, 0.4, 1.33, false},
    {14, 500, 0.1, 1.43, false},
    {12, 500, 0.5, 1.33, false},
    {11, 500, 0.5, 1.45, false},
}};

// Fusion, except that a click on a slider's groove puts the handle at the
// click (Fusion pages towards it) and the press goes on as a drag.
class EstiloEscena : public QProxyStyle {
  public:
    // The proxy takes ownership of the Fusion style created here.
    EstiloEscena() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint sugerencia, const QStyleOption* opcion, const QWidget* w,
                  QStyleHintReturn* vuelta) const override {
        // The hint is a mask of mouse buttons: left and middle make the handle jump to the click.
        if (sugerencia == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton | Qt::MiddleButton;
        // No button may page, or it would compete with the jump above.
        if (sugerencia == SH_Slider_PageSetButtons) return Qt::NoButton;
        return QProxyStyle::styleHint(sugerencia, opcion, w, vuelta);
    }
};

// Gives "#AARRGGBB", the alpha-first form that Qt style sheets read: primario becomes "#ffff4f7b".
QString hex(QRgb c) {
    return QColor::fromRgba(c).name(QColor::HexArgb);
}

// Sets a size given in logical pixels, fractional sizes included (Qt's pixel
// size is whole; a point size at the screen's logical DPI keeps the fraction).
void fijarTamano(QFont& f, qreal px) {
    // Whole sizes stay in pixels and do not depend on the screen's DPI. The tolerance absorbs
    // floating-point error in computed sizes.
    if (std::abs(px - std::round(px)) < 1e-9) {
        f.setPixelSize(static_cast<int>(std::round(px)));
        return;
    }
    // Used when there is no primary screen. At 96 DPI, 14.5 px becomes 14.5 * 72 / 96 = 10.875 pt.
    qreal dpi = 96.0;
    if (auto* pantalla = QGuiApplication::primaryScreen()) dpi = pantalla->logicalDotsPerInchY();
    f.setPointSizeF(px * 72.0 / dpi);
}

QFont fuenteBase() {
    QFont f;
    // The platform's standard font: Segoe UI on Windows, Roboto where it is installed.
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Roboto")});
    fijarTamano(f, 14);
    return f;
}

// Builds the sheet block by block. Each block numbers its own placeholders from %1, so the
// arguments of a block must be kept in step with its text.
QString hojaEstilo() {
    using namespace color;
    QString s;
    // The default text colour, which the more specific rules below override.
    s += QStringLiteral("QWidget { color: %1; }\n").arg(hex(sobreSuperficie));
    s += QStringLiteral("QMainWindow, QStackedWidget#navegador { background: %1; }\n")
             .arg(hex(superficie));
    // Filled button (the default push button).
    s += QStringLiteral(
             "QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
             " min-height: 44px; padding: 0 20px; font-size: 14.5px; font-weight: 700; }\n"
             "QPushButton:disabled { background: %3; color: %4; }\n")
             .arg(hex(primario), hex(sobrePrimario), hex(contenedorAlto), hex(pista));
    // Buttons choose a variant through the dynamic property "variante". Its selector outranks the
    // plain QPushButton rule, so colours and border change while the radius and minimum height
    // carry over. Qt does not restyle a widget when a property changes, so set it before the
    // widget is first shown or polish the widget again.
    s += QStringLiteral(
             "QPushButton[variante=\"contorno\"] { background: %1; color: %2;"
             " border: 1px solid %3; font-weight: 600; }\n")
             .arg(hex(contenedor), hex(sobreSuperficie), hex(contornoVariante));
    // The hover tint is primario written out in decimal (FF4F7B is 255, 79, 123) with a low alpha;
    // a change of primario has to be repeated here.
    s += QStringLiteral(
             "QPushButton[variante=\"texto\"] { background: transparent; color: %1;"
             " font-weight: 600; padding: 0 12px; }\n"
             "QPushButton[variante=\"texto\"]:hover { background: rgba(255,79,123,20); }\n")
             .arg(hex(primario));
    s += QStringLiteral(
             "QPushButton[variante=\"elevado\"] { background: %1; color: %2; }\n"
             "QPushButton[variante=\"elevado\"]:hover { background: %3; }\n")
             .arg(hex(contenedorAlto), hex(sobreSuperficie), hex(contenedorMasAlto));
    // The hover and pressed tints are sobreVariante in decimal (A59FB8 is 165, 159, 184), so they
    // too must follow a change of that colour.
    s += QStringLiteral(
             "QToolButton { color: %1; background: transparent; border: none;"
             " border-radius: 20px; padding: 8px; }\n"
             "QToolButton:hover { background: rgba(165,159,184,20); }\n"
             "QToolButton:pressed { background: rgba(165,159,184,26); }\n")
             .arg(hex(sobreVariante));
    // Cards, dialogs, notices.
    s += QStringLiteral(
             "QFrame[tarjeta=\"true\"] { background: %1; border: 1px solid %2;"
             " border-radius: 18px; }\n")
             .arg(hex(contenedor), hex(contornoVariante));
    // Applies only to a frame whose object name is "panelDialogo"; the "aviso" and "banner" rules
    // work the same way.
    s += QStringLiteral(
             "QFrame#panelDialogo { background: %1; border: 1px solid %2; border-radius: 24px; }\n")
             .arg(hex(fondoDialogo), hex(contornoDialogo));
    // The second rule reaches every label inside the notice and clears its background and border,
    // so the frame's own show through.
    s += QStringLiteral(
             "QFrame#aviso { background: %1; border: 1px solid %2; border-radius: 12px; }\n"
             "QFrame#aviso QLabel { color: %3; background: transparent; border: none; }\n")
             .arg(hex(contenedorAlto), hex(contornoVariante), hex(sobreSuperficie));
    s += QStringLiteral("QFrame#banner { background: %1; border-bottom: 1px solid %2; }\n")
             .arg(hex(fondoBanner), hex(contornoVariante));
    // The height limit turns any frame with this property into a one-pixel line.
    s += QStringLiteral(
             "QFrame[separador=\"true\"] { background: %1; max-height: 1px; border: none; }\n")
             .arg(hex(contornoVariante));
    // Menus and tooltips.
    s += QStringLiteral(
             "QMenu { background: %1; border: 1px solid %2; border-radius: 14px; padding: 6px; }\n"
             "QMenu::item { padding: 8px 16px; border-radius: 8px; }\n"
             "QMenu::item:selected { background: %3; }\n")
             .arg(hex(contenedorAlto), hex(contornoVariante), hex(contenedorMasAlto));
    s += QStringLiteral(
             "QToolTip { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
             " font-size: 12.5px; padding: 4px 8px; }\n")
             .arg(hex(contenedorAlto), hex(sobreSuperficie), hex(contornoVariante));
    // Text fields.
    s += QStringLiteral(
             "QLineEdit, QTextEdit, QPlainTextEdit { background: %1; border: 1px solid %2;"
             " border-radius: 12px; padding: 10px 12px; selection-background-color: %3; }\n"
             "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: 1.5px solid %3; }\n")
             .arg(hex(contenedorBajo), hex(contornoVariante), hex(primario));
    // Slider; a disabled one has a muted track and a grey handle.
    s += QStringLiteral(
             "QSlider::groove:horizontal { height: 5px; background: %1; border-radius: 2px; }\n"
             "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }\n"
             "QSlider::handle:horizontal { background: #ffffff; width: 18px; height: 18px;"
             " margin: -7px 0; border-radius: 9px; }\n"
             "QSlider::sub-page:horizontal:disabled { background: %3; }\n"
             "QSlider::handle:horizontal:disabled { background: %4; }\n")
             .arg(hex(contenedorAlto), hex(primario), hex(contorno), hex(pista));
    // Check boxes and radio buttons.
    s += QStringLiteral(
             "QCheckBox::indicator:checked { background: %1; border: 2px solid %1; border-radius: "
             "3px; }\n"
             "QRadioButton::indicator { border: 2px solid %2; border-radius: 9px; width: 14px; "
             "height: 14px; }\n"
             "QRadioButton::indicator:checked { border: 2px solid %1; background: qradialgradient("
             "cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 %1, stop:0.5 %1, stop:0.6 "
             "transparent); }\n")
             .arg(hex(primario), hex(sobreVariante));
    // Progress.
    s += QStringLiteral(
             "QProgressBar { background: %1; border: none; border-radius: 2px; max-height: 4px;"
             " text-align: center; color: transparent; }\n"
             "QProgressBar::chunk { background: %2; border-radius: 2px; }\n")
             .arg(hex(contenedorAlto), hex(primario));
    // Tabs.
    s += QStringLiteral(
             "QTabBar::tab { color: %1; background: transparent; padding: 10px 16px;"
             " border-bottom: 1px solid %2; }\n"
             "QTabBar::tab:selected { color: %3; border-bottom: 2px solid %4; }\n")
             .arg(hex(sobreVariante), hex(contornoVariante), hex(sobreSuperficie), hex(primario));
    // Lists.
    s += QStringLiteral(
             "QListView, QListWidget, QTreeView { background: transparent; border: none; }\n"
             "QListView::item, QListWidget::item { border-radius: 14px; padding: 8px; }\n"
             "QListView::item:selected, QListWidget::item:selected { background: %1; }\n")
             .arg(hex(contenedorAlto));
    // Zero-sized line buttons remove the arrows, and transparent pages leave only the thumb
    // visible.
    s += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
             "QScrollBar::handle:vertical { background: %1; border-radius: 5px; min-height: 32px; "
             "}\n"
             "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(hex(contorno));
    return s;
}

}  // namespace

// Qt 6 weights use the CSS scale, so a cast is enough once the value is clamped: 950 becomes 900
// and 0 becomes 100.
QFont::Weight peso(int css) {
    return static_cast<QFont::Weight>(qBound(100, css, 900));
}

// In order of preference: Qt falls back to the next family when one is not installed.
QStringList familiasTitulo() {
    return {QStringLiteral("Bahnschrift"), QStringLiteral("Segoe UI"), QStringLiteral("Roboto")};
}

// The role's numeric value is the row index: titularPequeno is 5, which gives 24 px, weight 700
// and line height 1.33 in the heading font.
EstiloTexto estilo(RolTexto rol) {
    const Rol& r = kRoles[static_cast<size_t>(rol)];
    EstiloTexto e;
    e.fuente = fuenteBase();
    // Replaces only the family list; the other attributes of the base font stay.
    if (r.titulo) e.fuente.setFamilies(familiasTitulo());
    fijarTamano(e.fuente, r.tamano);
    e.fuente.setWeight(peso(r.peso));
    e.fuente.setLetterSpacing(QFont::AbsoluteSpacing, r.espaciado);
    e.color = QColor::fromRgba(color::sobreSuperficie);
    // QFont has no line height, so it travels beside the font and whoever lays out the text must
    // apply it.
    e.alturaLinea = r.altura;
    return e;
}

// Leaves alturaLinea at 0, and a missing colour stays missing so that the text inherits its
// surroundings.
EstiloTexto cifra(qreal tamano, std::optional<QColor> c, int p) {
    EstiloTexto e;
    e.fuente.setFamilies(familiasTitulo());
    fijarTamano(e.fuente, tamano);
    e.fuente.setWeight(peso(p));
    // Tabular figures: the heading families (and Roboto) draw digits with one
    // advance width by default, which is what keeps counters from jittering;
    // Qt 6.4 has no per-font OpenType feature switch to force "tnum".
    e.fuente.setStyleHint(QFont::SansSerif);
    e.color = c;
    return e;
}

// For "AB" the hash is 65 * 31 + 66 = 2081, and 2081 % 6 = 5. Case counts: "ab" gives 3105 and
// index 3. An empty title gives 0.
int indicePortada(const QString& titulo) {
    quint32 h = 0;
    // Unsigned arithmetic may wrap here without harm, since the mask keeps only the low 31 bits.
    for (QChar u : titulo) h = (h * 31u + u.unicode()) & 0x7FFFFFFFu;
    return static_cast<int>(h % kPortadas.size());
}

// "AB", with index 5, gets the last pair of the table.
std::pair<QColor, QColor> portada(const QString& titulo) {
    const Par& p = kPortadas[static_cast<size_t>(indicePortada(titulo))];
    return {QColor::fromRgba(p.a), QColor::fromRgba(p.b)};
}

// Both points have y = 0, so the colour varies only along x. From 0 to 200 the middle colour falls
// at x = 110.
QLinearGradient degradadoAcento(qreal x0, qreal x1) {
    QLinearGradient g(x0, 0, x1, 0);
    g.setColorAt(0.0, QColor::fromRgba(0xFFFF4F7B));
    g.setColorAt(0.55, QColor::fromRgba(0xFFFF7A59));
    g.setColorAt(1.0, QColor::fromRgba(0xFFFFC14D));
    // Beyond x0 and x1 the end colours continue.
    g.setSpread(QGradient::PadSpread);
    return g;
}

Tema tema() {
    using namespace color;
    Tema t;
    QPalette& p = t.paleta;
    const auto c = [](QRgb v) { return QColor::fromRgba(v); };
    p.setColor(QPalette::Window, c(superficie));
    p.setColor(QPalette::WindowText, c(sobreSuperficie));
    p.setColor(QPalette::Base, c(contenedorBajo));
    p.setColor(QPalette::AlternateBase, c(contenedor));
    p.setColor(QPalette::Text, c(sobreSuperficie));
    p.setColor(QPalette::PlaceholderText, c(pista));
    p.setColor(QPalette::Button, c(contenedorAlto));
    p.setColor(QPalette::ButtonText, c(sobreSuperficie));
    p.setColor(QPalette::BrightText, c(error));
    p.setColor(QPalette::Highlight, c(primario));
    p.setColor(QPalette::HighlightedText, c(sobrePrimario));
    p.setColor(QPalette::ToolTipBase, c(contenedorAlto));
    p.setColor(QPalette::ToolTipText, c(sobreSuperficie));
    p.setColor(QPalette::Link, c(primario));
    // Light to Shadow are the shades styles use for bevels and frames; here they are taken from
    // the dark surfaces.
    p.setColor(QPalette::Light, c(contenedorMasAlto));
    p.setColor(QPalette::Midlight, c(contenedorAlto));
    p.setColor(QPalette::Mid, c(contornoVariante));
    p.setColor(QPalette::Dark, c(superficie));
    p.setColor(QPalette::Shadow, QColor(Qt::black));
    // setColor() without a group writes all groups, the disabled one included, so these overrides
    // must come after the general colours.
    p.setColor(QPalette::Disabled, QPalette::Text, c(pista));
    p.setColor(QPalette::Disabled, QPalette::WindowText, c(pista));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c(pista));
    t.hojaEstilo = hojaEstilo();
    t.fuente = fuenteBase();
    return t;
}

void aplicar(QApplication& app, const Tema& t) {
    // The application takes ownership of the style. It goes first because changing the style can
    // reset the palette, which would undo the next line.
    app.setStyle(new EstiloEscena);
    app.setPalette(t.paleta);
    app.setFont(t.fuente);
    // Font sizes and colours named in the sheet win over the font and palette set above for the
    // widgets they match.
    app.setStyleSheet(t.hojaEstilo);
}

}  // namespace Escena
