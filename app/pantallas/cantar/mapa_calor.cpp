#include "pantallas/cantar/mapa_calor.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "comun/escena.h"
#include "l10n/idioma.h"

namespace {

// One cell: a rounded rectangle that calls back when tapped.
class CeldaCalor : public QWidget {
  public:
    CeldaCalor(QColor color, std::function<void()> tocar) : color_(color), tocar_(tocar) {
        setMinimumWidth(1);
        if (tocar_) setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawRoundedRect(QRectF(rect()), 3, 3);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (tocar_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            tocar_();
    }

  private:
    QColor color_;
    std::function<void()> tocar_;
};

}  // namespace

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
        for (const ResultadoFrase& x : resultados)
            if (std::abs(x.inicio - f.inicio) < 0.01) res = &x;
        Celda c;
        const double largo = (f.fin - f.inicio) * 10;
        c.peso = std::isfinite(largo) ? std::max(1L, std::lround(largo)) : 1;
        const QString texto = textoFrase ? textoFrase(static_cast<int>(j)) : QString();
        if (res) {
            const int estrellas = std::clamp(res->estrellas, 0, 5);
            c.puntuada = true;
            c.color = colorEstrellas(res->estrellas);
            c.ayuda = texto + QLatin1Char('\n') + QString(estrellas, QChar(0x2605)) +
                      QString(5 - estrellas, QChar(0x2606)) + QStringLiteral("  ") +
                      QString::number(std::lround(res->valor * 100)) + QStringLiteral(" %");
            if (practica) c.ayuda += QStringLiteral("\nToca para practicarla");
        } else {
            c.color = QColor(Escena::color::contenedorMasAlto);
            c.ayuda = l10n::tr().sinPuntuar(texto);
        }
        r.push_back(std::move(c));
    }
    return r;
}

MapaCalor::MapaCalor(const std::vector<FraseRef>& frases,
                     const std::vector<ResultadoFrase>& resultados,
                     const std::function<QString(int)>& textoFrase,
                     std::function<void(int)> practicar, QWidget* padre)
    : QWidget(padre), celdas_(celdas(frases, resultados, textoFrase, bool(practicar))) {
    setFixedHeight(36);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(1);  // 0.5 on each side of every cell
    for (size_t i = 0; i < celdas_.size(); ++i) {
        const Celda& c = celdas_[i];
        std::function<void()> tocar;
        if (c.puntuada && practicar) tocar = [practicar, i] { practicar(static_cast<int>(i)); };
        auto* w = new CeldaCalor(c.color, std::move(tocar));
        w->setToolTip(ayudaHtml(c.ayuda));
        fila->addWidget(w, c.peso);
        widgets_.push_back(w);
    }
}
