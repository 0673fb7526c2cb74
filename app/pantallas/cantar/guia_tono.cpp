/*
 * Paints a time-by-pitch chart of the melody's notes with the singer's recent pitch drawn over it.
 * The setters only store values and ask for a repaint; the drawing works from those values through
 * one geometry built per paint, so bars, trail and now line share the same scale. Blurred glows
 * are costly, so they are rendered once per pixel size into images kept by the widget and reused
 * on later frames. The trail needs the note list its frames index, because each sung pitch is
 * moved by octaves towards the note it belongs to.
 */
#include "pantallas/cantar/guia_tono.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kOro = 0xFFFFC14D;
constexpr QRgb kPasada = 0xFF2B2540;
constexpr QRgb kVenideraA = 0xFF6F5AD6;
constexpr QRgb kVenideraB = 0xFF8B6CFF;
constexpr QRgb kAfinada = 0xFF3EE6B5;
constexpr QRgb kDesafinada = 0xFFFF4F7B;
constexpr double kSigmaNota = 10;
constexpr double kSigmaAhora = 8;
constexpr int kMaxBrillos = 256;

QColor conAlfa(QRgb c, double alfa) {
    QColor r = QColor::fromRgba(c);
    r.setAlphaF(alfa);
    return r;
}

// One pass of a box blur of radius `r` along rows (`horizontal`) or columns
// of a premultiplied ARGB image, edges treated as transparent.
void pasadaCaja(QImage& img, int r, bool horizontal) {
    if (r <= 0) return;
    const int w = img.width(), h = img.height();
    const int largo = horizontal ? w : h;
    const int lineas = horizontal ? h : w;
    const int ventana = 2 * r + 1;
    std::vector<quint32> linea(largo);
    auto* bits = reinterpret_cast<quint32*>(img.bits());
    // Stepping by whole pixels holds only for 32-bit formats; the stride comes from the image,
    // since a scan line may be longer than its visible width.
    const int paso = img.bytesPerLine() / 4;
    for (int l = 0; l < lineas; ++l) {
        auto en = [&](int i) -> quint32& {
            return horizontal ? bits[l * paso + i] : bits[i * paso + l];
        };
        // Results are written in place, so the sums must read from this untouched copy; otherwise
        // pixels already blurred would feed into the window again.
        for (int i = 0; i < largo; ++i) linea[i] = en(i);
        int s[4] = {0, 0, 0, 0};
        auto sumar = [&](int i, int signo) {
            if (i < 0 || i >= largo) return;
            const quint32 v = linea[i];
            s[0] += signo * int(v >> 24);
            s[1] += signo * int((v >> 16) & 0xFF);
            s[2] += signo * int((v >> 8) & 0xFF);
            s[3] += signo * int(v & 0xFF);
        };
        for (int i = -r; i <= r; ++i) sumar(i, 1);
        for (int i = 0; i < largo; ++i) {
            // The divisor stays the full window even at the edges, which is what fades them out.
            // Since every premultiplied colour is at most its alpha, the truncated averages keep
            // that order and the pixel stays valid.
            en(i) = (quint32(s[0] / ventana) << 24) | (quint32(s[1] / ventana) << 16) |
                    (quint32(s[2] / ventana) << 8) | quint32(s[3] / ventana);
            // Slides the window to the next pixel, so the cost per pixel does not depend on the
            // radius. With r = 1, after pixel 0 (window -1..1) pixel 2 enters and pixel -1 leaves.
            sumar(i + r + 1, 1);
            sumar(i - r, -1);
        }
    }
}

// Approximates a Gaussian blur of `sigma` by three box blurs whose widths
// give the same variance.
void desenfocar(QImage& img, double sigma) {
    constexpr int n = 3;
    // Box widths must be odd to have a centre pixel. For sigma 10 the ideal width is about 20.02,
    // floored to 20 and lowered to 19, with 21 as the wider one; m is 1.5 rounded to 2, so the
    // radii are 9, 9 and 10. Their reach of 28 pixels fits in the 3-sigma border of 30 that the
    // callers leave.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const int m =
        int(std::lround((12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4)));
    for (int i = 0; i < n; ++i) {
        const int radio = ((i < m ? wl : wu) - 1) / 2;
        pasadaCaja(img, radio, true);
        pasadaCaja(img, radio, false);
    }
}

}  // namespace

double GuiaTono::Geometria::fila() const {
    // The thickness of one semitone, bounded so bars stay visible in a low widget and don't swell
    // in a tall one: 240 pixels over 24 semitones give 10, while 60 pixels give 2.5, raised to 4.
    return std::clamp(alto / (max - min), 4.0, 18.0);
}

GuiaTono::GuiaTono(QWidget* padre) : QWidget(padre) {
    // The guide fills its box itself, so that a repaint on every frame does
    // not repaint the stage and the screen background beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GuiaTono::ponerNotas(std::vector<NotaRef> notas) {
    notas_ = std::move(notas);
    if (!notas_.empty()) {
        // The range covers the whole melody, not just the visible notes, so the vertical scale
        // holds still while the song plays. An empty list leaves the old limits unused, as
        // minimo() and maximo() then answer fixed values.
        const auto [lo, hi] =
            std::minmax_element(notas_.begin(), notas_.end(),
                                [](const NotaRef& a, const NotaRef& b) { return a.midi < b.midi; });
        notaMin_ = lo->midi;
        notaMax_ = hi->midi;
    }
    update();
}

void GuiaTono::poner(const std::vector<Trama>& tramas, double pos, double tono) {
    tramas_ = tramas;
    pos_ = pos;
    tono_ = tono;
    update();
}

double GuiaTono::minimo() const {
    // The key shift moves the limits together with the bars, so a note keeps its distance from the
    // lower limit when the key changes. The margin of 3 on both sides also keeps the range at 6
    // semitones or more, even for a melody on one pitch.
    return notas_.empty() ? 48.0 : notaMin_ + tono_ - 3;
}

double GuiaTono::maximo() const {
    return notas_.empty() ? 72.0 : notaMax_ + tono_ + 3;
}

GuiaTono::Geometria GuiaTono::geometria(QSizeF area) const {
    Geometria g;
    g.ancho = area.width();
    g.alto = area.height();
    g.pos = pos_;
    g.min = minimo();
    g.max = maximo();
    return g;
}

std::optional<double> GuiaTono::tonoTrazo(const Trama& t, const std::vector<NotaRef>& notas,
                                          double tono) {
    // The negated comparison also rejects a NaN pitch, which a plain "<= 0" would let through.
    if (!t.sonora || !(t.midi > 0)) return std::nullopt;
    double p = t.midi;
    if (t.nota >= 0 && t.nota < static_cast<int>(notas.size())) {
        // Singing in another octave is drawn beside the note: with a target of 60, a sung 71 is 11
        // above and becomes 59, while a difference of exactly 6 stays. A frame without a valid
        // note index keeps its raw pitch.
        const double objetivo = notas[t.nota].midi + tono;
        while (p - objetivo > 6) p -= 12;
        while (objetivo - p > 6) p += 12;
    }
    return p;
}

const QImage& GuiaTono::brilloNota(int ancho, int alto) {
    const quint32 clave =
        (quint32(std::min(ancho, 0xFFFF)) << 16) | quint32(std::min(alto, 0xFFFF));
    if (auto it = brillosNota_.constFind(clave); it != brillosNota_.constEnd()) return *it;
    // Emptying the whole cache bounds its memory when resizing yields many bar sizes. The returned
    // reference points into the cache, so it must be used before the next call.
    if (brillosNota_.size() >= kMaxBrillos) brillosNota_.clear();
    const int borde = int(std::ceil(3 * kSigmaNota));
    QImage img(ancho + 2 * borde, alto + 2 * borde, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the blur reads and writes the pixels directly.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kOro));
        p.drawRoundedRect(QRectF(borde, borde, ancho, alto), alto / 2.0, alto / 2.0);
    }
    desenfocar(img, kSigmaNota);
    return *brillosNota_.insert(clave, img);
}

const QImage& GuiaTono::brilloAhora(int alto) {
    if (auto it = brillosAhora_.constFind(alto); it != brillosAhora_.constEnd()) return *it;
    if (brillosAhora_.size() >= 8) brillosAhora_.clear();
    const int borde = int(std::ceil(3 * kSigmaAhora));
    // Also padded vertically so the blur has room; the drawn part is cropped
    // to the area by the caller's clip.
    QImage img(8 + 2 * borde, alto + 2 * borde, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        // The strip runs through the vertical padding too, so the blur's faded ends fall in the
        // cropped part and the glow is even over the visible height.
        p.fillRect(QRectF(borde, 0, 8, alto + 2 * borde), conAlfa(0xFFFFFFFF, 0.35));
    }
    desenfocar(img, kSigmaAhora);
    return *brillosAhora_.insert(alto, img);
}

void GuiaTono::pintar(QPainter& p, const QRectF& area) {
    p.save();
    // The clip is set in the caller's coordinates, before the origin moves to the area's corner;
    // from there on all positions are relative to the area.
    p.setClipRect(area);
    p.translate(area.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const Geometria g = geometria(area.size());
    const double r = g.fila();

    // Grid: one line per semitone, stronger on every octave.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = int(std::ceil(g.min)); i <= g.max; ++i) {
        p.setPen(QPen(conAlfa(0xFFFFFFFF, i % 12 == 0 ? 0.09 : 0.035), 1));
        const double y = g.y(i);
        p.drawLine(QPointF(0, y), QPointF(g.ancho, y));
    }
    p.setRenderHint(QPainter::Antialiasing);

    // Notes in list order.
    const double desde = pos_ - kAntes, hasta = pos_ + kDespues;
    p.setPen(Qt::NoPen);
    for (const NotaRef& n : notas_) {
        if (n.fin < desde || n.inicio > hasta) continue;
        const double x0 = g.x(n.inicio), x1 = g.x(n.fin);
        const QRectF barra(x0, g.y(n.midi + tono_) - r / 2, std::max(x1 - x0, 0.0), r);
        // A note still sounding does not count as passed; it changes look only once its end is
        // behind the position.
        const bool pasada = n.fin < pos_;
        // Golden notes are tested first, so they keep their colour after passing and their
        // confidence does not dim them.
        if (n.dorada) {
            const int borde = int(std::ceil(3 * kSigmaNota));
            const QImage& brillo =
                brilloNota(std::max(1, int(std::lround(barra.width()))), int(std::lround(r)));
            p.setOpacity(pasada ? 0.2 : 0.55);
            // Shifting by the border lays the blurred shape exactly behind the bar.
            p.drawImage(QPointF(barra.left() - borde, barra.top() - borde), brillo);
            p.setOpacity(pasada ? 0.45 : 1.0);
            p.setBrush(QColor::fromRgba(kOro));
        } else if (pasada) {
            p.setOpacity(n.confianza >= 0.5 ? 1.0 : 0.5);
            p.setBrush(QColor::fromRgba(kPasada));
        } else {
            p.setOpacity(n.confianza >= 0.5 ? 1.0 : 0.35);
            QLinearGradient d(barra.topLeft(), barra.topRight());
            d.setColorAt(0, QColor::fromRgba(kVenideraA));
            d.setColorAt(1, QColor::fromRgba(kVenideraB));
            p.setBrush(d);
        }
        p.drawRoundedRect(barra, r / 2, r / 2);
    }
    p.setOpacity(1.0);

    // The singer's trail: runs of frames with the same in-tune flag become
    // one polyline; a run of one frame is a round dot.
    const double grosor = std::max(0.45 * r, 3.0);
    QPolygonF tramo;
    bool afinadaTramo = false;
    auto cerrarTramo = [&] {
        if (tramo.isEmpty()) return;
        p.setPen(QPen(QColor::fromRgba(afinadaTramo ? kAfinada : kDesafinada), grosor,
                      Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (tramo.size() == 1)
            p.drawPoint(tramo.front());
        else
            p.drawPolyline(tramo);
        tramo.clear();
    };
    for (const Trama& t : tramas_) {
        const auto tono = tonoTrazo(t, notas_, tono_);
        if (!tono) {
            cerrarTramo();
            continue;
        }
        // The run is closed before the flag is updated, because closing picks its colour from that
        // flag. The new run starts at this frame, so no segment joins the two colours.
        if (!tramo.isEmpty() && t.afinada != afinadaTramo) cerrarTramo();
        afinadaTramo = t.afinada;
        tramo << QPointF(g.x(t.tiempo), g.y(*tono));
    }
    cerrarTramo();

    // The now line: its blurred glow, then a thin line fading at both ends.
    const double xa = g.x(pos_);
    const int bordeAhora = int(std::ceil(3 * kSigmaAhora));
    // The strip in the glow image is 8 pixels wide, so 4 plus the border puts its middle on the
    // now line.
    p.drawImage(QPointF(xa - 4 - bordeAhora, -bordeAhora),
                brilloAhora(std::max(1, int(std::lround(g.alto)))));
    QLinearGradient vertical(0, 0, 0, g.alto);
    vertical.setColorAt(0, conAlfa(0xFFFFFFFF, 0));
    vertical.setColorAt(0.2, conAlfa(0xFFFFFFFF, 1));
    vertical.setColorAt(0.8, conAlfa(0xFFFFFFFF, 1));
    vertical.setColorAt(1, conAlfa(0xFFFFFFFF, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(vertical);
    p.drawRect(QRectF(xa - 1, 0, 2, g.alto));
    p.restore();
}

void GuiaTono::ponerFondo(QColor fondo) {
    fondo_ = fondo;
    update();
}

void GuiaTono::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Qt does not erase an opaque-painting widget first, so without this fill the previous frame
    // would show through wherever nothing is drawn.
    p.fillRect(rect(), fondo_);
    pintar(p, rect());
}
