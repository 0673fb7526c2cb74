/*
 * Plots score totals as a joined line over the medal thresholds. ponerTotales stores a new list
 * and schedules a repaint; paintEvent then works out all positions afresh from that list and the
 * current widget size. Guides and dots share the vertical mapping in altura, so a dot sits on a
 * guide exactly when its total equals that threshold.
 */
#include "pantallas/mi_voz/grafica_puntos.h"

#include <QPainter>
#include <QPainterPath>

#include "comun/escena.h"
#include "practica/medalla.h"

namespace {
constexpr double kMaximo = 10000.0;
}

GraficaPuntos::GraficaPuntos(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("graficaPuntos"));
    setFixedHeight(kAlto);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GraficaPuntos::ponerTotales(std::vector<int> totales) {
    if (totales == totales_) return;
    totales_ = std::move(totales);
    update();
}

double GraficaPuntos::altura(int puntos, double h) {
    // Widget y grows downwards, hence the subtraction: with h = 120, 7500 points give 120 − 90 =
    // 30. Nothing is clamped here.
    return h - puntos / kMaximo * h;
}

std::vector<QPointF> GraficaPuntos::puntos(const std::vector<int>& totales, double w, double h) {
    std::vector<QPointF> r;
    const std::size_t n = totales.size();
    r.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The test avoids 0 / 0 for a single total. Four totals on a width of 300 fall at 0, 100,
        // 200 and 300.
        const double x = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) * w : 0.0;
        r.emplace_back(x, altura(totales[i], h));
    }
    return r;
}

void GraficaPuntos::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();

    QColor guia = QColor::fromRgba(Escena::color::contornoVariante);
    guia.setAlphaF(0.4);
    p.setPen(QPen(guia, 1.0));
    for (const UmbralMedalla& u : kUmbralesMedalla) {
        const double y = altura(u.puntos, h);
        p.drawLine(QPointF(0, y), QPointF(w, y));
    }

    const std::vector<QPointF> pts = puntos(totales_, w, h);
    // The path below starts at front(), so an empty list ends here with just the guides painted.
    if (pts.empty()) return;
    const QColor primario = QColor::fromRgba(Escena::color::primario);
    QPainterPath linea(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) linea.lineTo(pts[i]);
    p.setPen(QPen(primario, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(linea);
    p.setPen(Qt::NoPen);
    p.setBrush(primario);
    for (const QPointF& q : pts) p.drawEllipse(q, 3.0, 3.0);
}
