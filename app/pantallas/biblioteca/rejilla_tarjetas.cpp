#include "pantallas/biblioteca/rejilla_tarjetas.h"

#include <QTimer>
#include <algorithm>

#include "comun/registro_fallos.h"
#include "pantallas/biblioteca/modelo_biblioteca.h"

namespace {
constexpr int kAlto = ModeloBiblioteca::kAltoTarjeta;
constexpr int kHueco = ModeloBiblioteca::kHueco;
// Rows made beyond the visible part, above and below, so a scroll step
// finds its tiles already there.
constexpr int kFilasExtra = 3;
}  // namespace

RejillaTarjetas::RejillaTarjetas(int cuenta, Fabrica fabrica, QWidget* padre, Clave clave)
    : QWidget(padre), cuenta_(cuenta), fabrica_(std::move(fabrica)), clave_(std::move(clave)) {
    // The height comes from heightForWidth alone. A fixed vertical policy
    // would cap it at sizeHint(), which follows the width the grid had
    // before the layout pass: after a rebuild at a narrower width the grid
    // was left as short as its old width's rows and centred in its box, with
    // a blank row above and the last songs out of reach.
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

int RejillaTarjetas::columnas() const {
    return ModeloBiblioteca::columnas(width());
}

int RejillaTarjetas::filas(int columnas) const {
    return (cuenta_ + columnas - 1) / columnas;
}

int RejillaTarjetas::heightForWidth(int ancho) const {
    const int f = filas(ModeloBiblioteca::columnas(ancho));
    return f == 0 ? 0 : f * kAlto + (f - 1) * kHueco;
}

QSize RejillaTarjetas::sizeHint() const {
    return {ModeloBiblioteca::kAnchoMaxTarjeta, heightForWidth(width() > 0 ? width() : 440)};
}

QSize RejillaTarjetas::minimumSizeHint() const {
    return {0, 0};
}

QRect RejillaTarjetas::caja(int i) const {
    const int c = columnas();
    // The columns share what is left after the gaps equally; the last one
    // takes the rounding remainder.
    const int libre = width() - (c - 1) * kHueco;
    const int col = i % c;
    const int fila = i / c;
    const int x = col * kHueco + libre * col / c;
    const int x2 = col * kHueco + libre * (col + 1) / c;
    return {x, fila * (kAlto + kHueco), x2 - x, kAlto};
}

QWidget* RejillaTarjetas::tarjeta(int i) const {
    auto it = hechas_.find(i);
    return it == hechas_.end() ? nullptr : it->second.tarjeta;
}

void RejillaTarjetas::cambiar(int cuenta, Fabrica fabrica, Clave clave) {
    vigilar("rejilla: cambiar", [&] {
        for (auto& [i, h] : hechas_) {
            if (h.clave.isEmpty()) {
                h.tarjeta->hide();
                h.tarjeta->deleteLater();
            } else {
                sueltas_.emplace(h.clave, h.tarjeta);
            }
        }
        hechas_.clear();
        cuenta_ = cuenta;
        fabrica_ = std::move(fabrica);
        clave_ = std::move(clave);
        // The height follows the count: the scrolling area lays out again.
        updateGeometry();
        actualizar();
    });
}

QWidget* RejillaTarjetas::tarjetaPara(int i, QString& clave) {
    clave = clave_ ? clave_(i) : QString();
    if (!clave.isEmpty()) {
        auto it = sueltas_.find(clave);
        if (it != sueltas_.end()) {
            QWidget* w = it->second;
            sueltas_.erase(it);
            return w;
        }
    }
    QWidget* w = fabrica_(i);
    w->setParent(this);
    return w;
}

void RejillaTarjetas::actualizar() {
    vigilar("rejilla: actualizar", [&] {
        if (cuenta_ == 0) {
            for (auto& [clave, w] : sueltas_) {
                w->hide();
                w->deleteLater();
            }
            sueltas_.clear();
            return;
        }
        const QRect visible = visibleRegion().boundingRect();
        const int c = columnas();
        int primera = 0, ultima = -1;
        if (!visible.isEmpty()) {
            primera = std::max(0, visible.top() / (kAlto + kHueco) - kFilasExtra);
            ultima = std::min(filas(c) - 1, visible.bottom() / (kAlto + kHueco) + kFilasExtra);
        }
        const int desde = primera * c;
        const int hasta = std::min(cuenta_, (ultima + 1) * c);  // exclusive
        for (auto it = hechas_.begin(); it != hechas_.end();) {
            if (it->first < desde || it->first >= hasta) {
                it->second.tarjeta->deleteLater();
                it->second.tarjeta->hide();
                it = hechas_.erase(it);
            } else {
                ++it;
            }
        }
        for (int i = desde; i < hasta; ++i) {
            auto it = hechas_.find(i);
            if (it == hechas_.end()) {
                Hecha h{nullptr, QString()};
                h.tarjeta = tarjetaPara(i, h.clave);
                it = hechas_.emplace(i, std::move(h)).first;
            }
            it->second.tarjeta->setGeometry(caja(i));
            it->second.tarjeta->show();
        }
        // What the previous list left and this one does not show.
        for (auto& [clave, w] : sueltas_) {
            w->hide();
            w->deleteLater();
        }
        sueltas_.clear();
    });
}

void RejillaTarjetas::resizeEvent(QResizeEvent*) {
    actualizar();
}

void RejillaTarjetas::showEvent(QShowEvent*) {
    // The visible part is known once the scrolling area has laid us out.
    QTimer::singleShot(0, this, &RejillaTarjetas::actualizar);
}
