/*
 * Turns a playback position into the texts to show and paints them. `contenido` builds one value
 * from the lyrics, the position and the singers; `poner` keeps it in `actual_` and asks for a
 * repaint only when it differs from the last one. `paintEvent` reads no lyrics and no position: it
 * lays out `actual_` as a column of centred rows, each with its own font. New lyrics start from
 * position 0 until the next `poner` brings the real one.
 */
#include "pantallas/cantar/vista_letra.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "comun/escena.h"
#include "l10n/idioma.h"

namespace {

constexpr QRgb kColorLinea = 0xFFF4F0FB;

// Singer 1 takes the tertiary colour and any other value the primary one, so the default 0 gives
// lit words the primary colour outside duo and duel.
QColor colorCantante(int cantante) {
    return QColor::fromRgba(cantante == 1 ? Escena::color::terciario : Escena::color::primario);
}

QColor texto(double alfa) {
    QColor c = QColor::fromRgba(Escena::color::sobreSuperficie);
    c.setAlphaF(alfa);
    return c;
}

// A QFont is sized either in pixels or in points, and `pixelSize()` is -1 for the latter, so the
// scaling follows the unit in use. Pixel sizes are rounded and kept at 1 or more, as Qt refuses 0:
// 38 px at 1.5 gives 57 px.
QFont escalada(QFont f, double escala) {
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * escala))));
    else
        f.setPointSizeF(f.pointSizeF() * escala);
    return f;
}

// Decides whether `poner` repaints, so it must compare every field of `Contenido`: a field left
// out could change without the screen following.
bool operator==(const VistaLetra::Contenido& a, const VistaLetra::Contenido& b) {
    return a.linea == b.linea && a.canta == b.canta && a.cantante == b.cantante &&
           a.espera == b.espera && a.palabras == b.palabras && a.extras == b.extras &&
           a.siguiente == b.siguiente;
}

}  // namespace

VistaLetra::VistaLetra(QWidget* padre) : QWidget(padre) {}

// With lines ending at 10.0 and 14.0 s, position 10.2 still gives the first and 10.5 the second,
// even if that one has not begun.
int VistaLetra::lineaActual(const Letra& letra, double pos) {
    for (std::size_t i = 0; i < letra.lineas.size(); ++i)
        if (letra.lineas[i].fin + kRetencion > pos) return static_cast<int>(i);
    return -1;
}

VistaLetra::Contenido VistaLetra::contenido(const Letra& letra, double pos, const Reparto* reparto,
                                            const ExtraLinea& extra) {
    Contenido c;
    c.linea = lineaActual(letra, pos);
    if (c.linea < 0) return c;
    const Linea& l = letra.lineas[c.linea];
    const auto& t = l10n::tr();
    if (reparto) {
        c.cantante = Reparto::cantanteDeLinea(c.linea);
        c.canta = t.canta(reparto->nombres[c.cantante]);
    }
    // Exactly 4 s ahead already shows the words, unlit. Rounding up makes the text change once a
    // second: a line at 12.0 s seen from 7.5 s reads 5 s.
    if (l.inicio - pos > kEspera) {
        const int segundos = int(std::ceil(l.inicio - pos));
        c.espera = QStringLiteral("· · ·  %1 s").arg(segundos);
    } else {
        // A word lights at its start and stays lit while its line is current; its end plays no
        // part.
        for (const Palabra& p : l.palabras) c.palabras.emplace_back(p.palabra, p.inicio <= pos);
    }
    // Calling an empty `std::function` throws, and the source is optional.
    if (extra) c.extras = extra(c.linea);
    if (c.linea + 1 < static_cast<int>(letra.lineas.size())) {
        QString s = letra.lineas[c.linea + 1].texto;
        if (reparto) s = reparto->nombres[Reparto::cantanteDeLinea(c.linea + 1)] + ": " + s;
        c.siguiente = s;
    }
    return c;
}

void VistaLetra::ponerLetra(Letra letra, ExtraLinea extra) {
    letra_ = std::move(letra);
    extra_ = std::move(extra);
    // Uses the singers left by the last `poner`, so the names are right before the next rebuild.
    actual_ = contenido(letra_, 0, reparto_ ? &*reparto_ : nullptr, extra_);
    update();
}

void VistaLetra::poner(double pos, std::optional<Reparto> reparto) {
    reparto_ = std::move(reparto);
    Contenido nuevo = contenido(letra_, pos, reparto_ ? &*reparto_ : nullptr, extra_);
    if (nuevo == actual_) return;
    actual_ = std::move(nuevo);
    update();
}

void VistaLetra::ponerEscala(double escala) {
    // The scale is not part of `Contenido`, so it needs its own comparison and repaint.
    if (escala == escala_) return;
    escala_ = escala;
    update();
}

void VistaLetra::paintEvent(QPaintEvent*) {
    const Contenido& c = actual_;
    if (c.linea < 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Each row: a font, and either one text in one colour or the words.
    struct Fila {
        QFont fuente;
        QString texto;
        QColor color;
        double antes = 0;  // gap above, pixels
        bool palabras = false;
    };
    std::vector<Fila> filas;
    const double w = width();
    auto ajustar = [&](QFont f, const QString& s) {
        // A line wider than the view is drawn smaller, never cut.
        const double ancho = QFontMetricsF(f).horizontalAdvance(s);
        // Keeps 8 pixels free on each side: in a 600 pixel view, a text 800 wide is scaled by 584
        // / 800 = 0.73. The floor of one half also keeps the factor positive in a view narrower
        // than 16 pixels.
        if (ancho > w - 16 && ancho > 0) f = escalada(f, std::max(0.5, (w - 16) / ancho));
        return f;
    };
    if (c.canta)
        filas.push_back({escalada(Escena::estilo(Escena::RolTexto::etiquetaGrande).fuente, escala_),
                         *c.canta, colorCantante(c.cantante)});
    const QFont fuenteLinea =
        escalada(Escena::cifra(38, QColor::fromRgba(kColorLinea)).fuente, escala_);
    if (c.espera) {
        filas.push_back({escalada(Escena::estilo(Escena::RolTexto::tituloMedio).fuente, escala_),
                         *c.espera, QColor::fromRgba(kColorLinea)});
    } else {
        QString entera;
        // The space after each word, the last included, matches how the words are measured and
        // drawn below, so the centring fits.
        for (const auto& [palabra, luz] : c.palabras) entera += palabra + ' ';
        filas.push_back({ajustar(fuenteLinea, entera), entera, QColor(), 0, true});
    }
    for (const QString& e : c.extras) {
        QFont f = escalada(Escena::estilo(Escena::RolTexto::tituloMedio).fuente, escala_);
        f.setItalic(true);
        filas.push_back({ajustar(f, e), e, QColor::fromRgba(Escena::color::secundario), 4});
    }
    if (c.siguiente) {
        QFont f = escalada(Escena::estilo(Escena::RolTexto::tituloGrande).fuente, escala_);
        f.setWeight(QFont::Normal);
        filas.push_back({ajustar(f, *c.siguiente), *c.siguiente, texto(0.42), 8});
    }

    double alto = 0;
    for (const Fila& f : filas) alto += f.antes + QFontMetricsF(f.fuente).height();
    // Rows taller than the view start at its top edge, so the first ones stay visible.
    double y = std::max(0.0, (height() - alto) / 2);
    for (const Fila& f : filas) {
        y += f.antes;
        const QFontMetricsF m(f.fuente);
        p.setFont(f.fuente);
        double x = (w - m.horizontalAdvance(f.texto)) / 2;
        if (f.palabras) {
            for (const auto& [palabra, luz] : c.palabras) {
                p.setPen(luz ? colorCantante(c.cantante) : texto(0.92));
                const QString s = palabra + ' ';
                // `drawText` takes the baseline, hence the ascent added to the row's top.
                p.drawText(QPointF(x, y + m.ascent()), s);
                x += m.horizontalAdvance(s);
            }
        } else {
            p.setPen(f.color);
            p.drawText(QPointF(x, y + m.ascent()), f.texto);
        }
        y += m.height();
    }
}
