/*
 * Wraps items into centred rows through a single routine, `colocar`, which either measures or
 * places. Since `heightForWidth` and `setGeometry` both go through it, the height promised and the
 * rows laid out follow the same breaks. The layout owns its items until `takeAt` hands one over.
 */
#include "pantallas/cantar/capa_fluida.h"

#include <QWidget>
#include <algorithm>

CapaFluida::CapaFluida(int espacioH, int espacioV, QWidget* padre)
    : QLayout(padre), espacioH_(espacioH), espacioV_(espacioV) {
    setContentsMargins(0, 0, 0, 0);
}

// `takeAt(0)` answers null once the list is empty, which ends the loop.
CapaFluida::~CapaFluida() {
    while (QLayoutItem* i = takeAt(0)) delete i;
}

void CapaFluida::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* CapaFluida::takeAt(int i) {
    return (i >= 0 && i < items_.size()) ? items_.takeAt(i) : nullptr;
}

// Rows can shrink to one item each, so the widest item alone sets the minimum width.
QSize CapaFluida::minimumSize() const {
    QSize s;
    for (QLayoutItem* i : items_)
        if (!i->isEmpty()) s = s.expandedTo(i->minimumSize());
    const auto m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize CapaFluida::sizeHint() const {
    int ancho = 0, alto = 0;
    for (QLayoutItem* i : items_) {
        if (i->isEmpty()) continue;
        ancho += (ancho ? espacioH_ : 0) + i->sizeHint().width();
        alto = std::max(alto, i->sizeHint().height());
    }
    return {ancho, alto};
}

void CapaFluida::setGeometry(const QRect& r) {
    QLayout::setGeometry(r);
    colocar(r, true);
}

int CapaFluida::colocar(const QRect& r, bool aplicar) const {
    const QRect area = r.marginsRemoved(contentsMargins());
    std::vector<QLayoutItem*> fila;
    int anchoFila = 0, y = area.y(), altoFila = 0;
    // A row is placed only when it closes, because centring needs its full width and height.
    auto cerrarFila = [&] {
        if (fila.empty()) return;
        if (aplicar) {
            int x = area.x() + std::max(0, (area.width() - anchoFila) / 2);
            for (QLayoutItem* i : fila) {
                const QSize s = i->sizeHint();
                i->setGeometry(QRect(QPoint(x, y + (altoFila - s.height()) / 2), s));
                x += s.width() + espacioH_;
            }
        }
        y += altoFila + espacioV_;
        fila.clear();
        anchoFila = altoFila = 0;
    };
    for (QLayoutItem* i : items_) {
        if (i->isEmpty()) continue;
        const QSize s = i->sizeHint();
        const int nuevo = anchoFila + (fila.empty() ? 0 : espacioH_) + s.width();
        // With width 200 and gap 10, items of 90, 90 and 50 break before the third: 190 fits, 250
        // does not. An item wider than the area still gets a row of its own.
        if (!fila.empty() && nuevo > area.width()) cerrarFila();
        anchoFila += (fila.empty() ? 0 : espacioH_) + s.width();
        altoFila = std::max(altoFila, s.height());
        fila.push_back(i);
    }
    cerrarFila();
    const auto m = contentsMargins();
    // Takes off the gap added after the last row; with no visible items the result would be
    // negative, hence the 0.
    return std::max(0, y - espacioV_ - area.y()) + m.top() + m.bottom();
}
