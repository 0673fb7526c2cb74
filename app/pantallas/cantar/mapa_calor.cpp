/*
 * Turns phrases and their results into weighted, coloured cells and paints them as one strip. The
 * constructor builds the cells once and sums their weights; positions are worked out from the
 * weights and the present width, so resizing needs no update. Painting, `rectCelda` and `celdaEn`
 * each do this sum themselves and must keep the same scale, or clicks and tooltips would miss the
 * drawn cells.
 */
#include "pantallas/cantar/mapa_calor.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "comun/escena.h"
#include "l10n/idioma.h"

// Each channel is blended on its own and rounded. Three stars give t = 0.6, so red is 255 - 193 *
// 0.6 = 139, green 170 and blue 158. Counts outside 0 to 5 take the nearest end colour.
QColor MapaCalor::colorEstrellas(int estrellas) {
    const double t = std::clamp(estrellas / 5.0, 0.0, 1.0);
    const QColor a(0xFFFF4F7B), b(0xFF3EE6B5);
    const auto mezcla = [t](int x, int y) {
        return static_cast<int>(std::lround(x + (y - x) * t));
    };
    return QColor(mezcla(a.red(), b.red()), mezcla(a.green(), b.green()),
                  mezcla(a.blue(), b.blue()));
}

QString MapaCalor::ayudaHtml(const QString& texto) {
    // Escaping has to come first; afterwards it would turn the inserted line-break tags into
    // visible text.
    QString html = texto.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p style=\"white-space:pre\">") + html + QStringLiteral("</p>");
}

std::vector<MapaCalor::Celda> MapaCalor::celdas(const std::vector<FraseRef>& frases,
                                                const std::vector<ResultadoFrase>& resultados,
                                                const std::function<QString(int)>& textoFrase,
                                                bool practica) {
    std::vector<Celda> r;
    r.reserve(frases.size());
    for (size_t j = 0; j < frases.size(); ++j) {
        const FraseRef& f = frases[j];
        const ResultadoFrase* res = nullptr;
        // The loop has no early exit, which is what lets a later match replace an earlier one.
        for (const ResultadoFrase& x : resultados)
            if (std::abs(x.inicio - f.inicio) < 0.01) res = &x;
        Celda c;
        // A phrase of 2.34 s weighs 23. Lengths that are zero, negative or not finite weigh 1, so
        // the phrase keeps a share of the width and the total stays positive.
        const double largo = (f.fin - f.inicio) * 10;
        c.peso = std::isfinite(largo) ? std::max(1L, std::lround(largo)) : 1;
        const QString texto = textoFrase ? textoFrase(static_cast<int>(j)) : QString();
        if (res) {
            // The clamped count keeps filled and hollow stars adding up to five. Four stars with a
            // value of 0.83 give four filled, one hollow and "83 %".
            const int estrellas = std::clamp(res->estrellas, 0, 5);
            c.puntuada = true;
            c.color = colorEstrellas(res->estrellas);
            c.ayuda = texto + QLatin1Char('\n') + QString(estrellas, QChar(0x2605)) +
                      QString(5 - estrellas, QChar(0x2606)) + QStringLiteral("  ") +
                      QString::number(std::lround(res->valor * 100)) + QStringLiteral(" %");
            if (practica) c.ayuda += QStringLiteral("\nToca para practicarla");
        } else {
            // `puntuada` stays false here, so the mouse handlers ignore the cell even when
            // practice is possible.
            c.color = QColor(Escena::color::contenedorMasAlto);
            c.ayuda = l10n::tr().sinPuntuar(texto);
        }
        r.push_back(std::move(c));
    }
    return r;
}

// `celdas_` is declared before `practicar_` and therefore initialised first, so `practicar` is
// tested before it is moved from. Keep that order of the members.
MapaCalor::MapaCalor(const std::vector<FraseRef>& frases,
                     const std::vector<ResultadoFrase>& resultados,
                     const std::function<QString(int)>& textoFrase,
                     std::function<void(int)> practicar, QWidget* padre)
    : QWidget(padre),
      celdas_(celdas(frases, resultados, textoFrase, bool(practicar))),
      practicar_(std::move(practicar)) {
    setFixedHeight(36);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    for (const Celda& c : celdas_) pesoTotal_ += c.peso;
}

// With weights 20 and 30 in a width of 100 the scale is 2, so cell 1 starts at 40 and is drawn
// from 40.5 with a width of 59.
QRectF MapaCalor::rectCelda(int i) const {
    // Widths in proportion to the weights; 0.5 of margin on each side.
    double x = 0;
    const double escala = pesoTotal_ > 0 ? width() / static_cast<double>(pesoTotal_) : 0;
    for (int j = 0; j < i; ++j) x += celdas_[static_cast<size_t>(j)].peso * escala;
    const double ancho = celdas_.at(static_cast<size_t>(i)).peso * escala;
    return QRectF(x + 0.5, 0, std::max(0.0, ancho - 1), height());
}

// The gaps between cells count as part of them, and a right edge belongs to the next cell: with
// weights 20 and 30 over 100 pixels, x = 39.9 is cell 0, 40 is cell 1 and 100 is none. The weight
// check also prevents a division by zero.
std::optional<int> MapaCalor::celdaEn(QPointF punto) const {
    if (pesoTotal_ <= 0 || punto.y() < 0 || punto.y() >= height() || punto.x() < 0) return {};
    const double escala = width() / static_cast<double>(pesoTotal_);
    double x = 0;
    for (size_t j = 0; j < celdas_.size(); ++j) {
        x += celdas_[j].peso * escala;
        if (punto.x() < x) return static_cast<int>(j);
    }
    return {};
}

void MapaCalor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double escala = pesoTotal_ > 0 ? width() / static_cast<double>(pesoTotal_) : 0;
    // A running sum places all cells in one pass; calling `rectCelda` for each would add up the
    // preceding weights every time.
    double x = 0;
    for (const Celda& c : celdas_) {
        const double ancho = c.peso * escala;
        p.setBrush(c.color);
        p.drawRoundedRect(QRectF(x + 0.5, 0, std::max(0.0, ancho - 1), height()), 3, 3);
        x += ancho;
    }
}

bool MapaCalor::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* h = static_cast<QHelpEvent*>(e);
        // Passing the cell's rectangle makes Qt hide the tooltip once the pointer leaves that
        // cell, so a neighbour can show its own.
        if (auto i = celdaEn(h->pos()))
            QToolTip::showText(h->globalPos(), ayudaDe(*i), this, rectCelda(*i).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void MapaCalor::mouseMoveEvent(QMouseEvent* e) {
    const auto i = celdaEn(e->position());
    // The same conditions as in `mouseReleaseEvent`, so the hand appears exactly where a left
    // click does something.
    const bool tocable = practicar_ && i && celdas_[static_cast<size_t>(*i)].puntuada;
    setCursor(tocable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MapaCalor::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !practicar_) return;
    const auto i = celdaEn(e->position());
    if (i && celdas_[static_cast<size_t>(*i)].puntuada) practicar_(*i);
}
