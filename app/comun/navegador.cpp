/*
 * Keeps the screens in pila_, last entry on top, next to the QStackedWidget that owns and shows
 * them. Pushing and closing both end in activarCima, which brings the active flags, the visible
 * page and the focus in line with the stack. Back goes through the top screen's guard to cerrar,
 * which takes entries off first and only then runs their callbacks, so a callback may itself push
 * or close screens.
 */
#include "comun/navegador.h"

#include <QKeyEvent>
#include <algorithm>

#include "comun/pantalla.h"
#include "comun/registro_fallos.h"

Navegador::Navegador(QWidget* padre) : QStackedWidget(padre) {
    setObjectName(QStringLiteral("navegador"));
}

Pantalla* Navegador::cima() const {
    return pila_.empty() ? nullptr : pila_.back().pantalla.data();
}

Pantalla* Navegador::en(int i) const {
    if (i < 0 || i >= profundidad()) return nullptr;
    return pila_[static_cast<size_t>(i)].pantalla.data();
}

void Navegador::activarCima() {
    // Flags first and pilaCambio last, so listeners to the signal find flags, page and focus
    // settled. With three entries only i = 2 satisfies i + 1 == 3.
    for (size_t i = 0; i < pila_.size(); ++i)
        if (pila_[i].pantalla) pila_[i].pantalla->fijarActiva(i + 1 == pila_.size());
    if (Pantalla* p = cima()) {
        setCurrentWidget(p);
        p->setFocus();
    }
    Q_EMIT pilaCambio();
}

void Navegador::empujar(Pantalla* pantalla, AlCerrar alCerrar) {
    if (!pantalla) return;
    pantalla->navegador_ = this;
    addWidget(pantalla);
    pila_.push_back({pantalla, std::move(alCerrar)});
    activarCima();
}

void Navegador::raiz(Pantalla* pantalla) {
    // The alCerrar of the dropped entries are discarded without being called.
    while (!pila_.empty()) {
        Entrada e = std::move(pila_.back());
        pila_.pop_back();
        if (e.pantalla) {
            e.pantalla->fijarActiva(false);
            removeWidget(e.pantalla);
            e.pantalla->deleteLater();
        }
    }
    empujar(pantalla);
}

void Navegador::volver() {
    if (pila_.size() < 2) return;
    QPointer<Pantalla> p = cima();
    if (!p) return;
    p->pedirSalida([this, p](bool salir) {
        // The guard may answer after a dialog: the screen may be gone by then.
        if (salir && p && cima() == p) cerrar(p);
    });
}

void Navegador::cerrar(Pantalla* pantalla, const QVariant& resultado) {
    auto it = std::find_if(pila_.begin(), pila_.end(),
                           [pantalla](const Entrada& e) { return e.pantalla == pantalla; });
    if (it == pila_.end()) return;
    // Moved out before the erase, because the signals and callbacks below can re-enter and change
    // pila_. Closing B in A, B, C leaves A and gives quitadas = B, C, walked as C, then B.
    std::vector<Entrada> quitadas(std::make_move_iterator(it),
                                  std::make_move_iterator(pila_.end()));
    pila_.erase(it, pila_.end());
    for (auto r = quitadas.rbegin(); r != quitadas.rend(); ++r) {
        if (r->pantalla) {
            r->pantalla->fijarActiva(false);
            removeWidget(r->pantalla);
            r->pantalla->deleteLater();
        }
    }
    activarCima();
    // Screens above the closed one hand back nothing; the closed one its result.
    for (auto r = quitadas.rbegin(); r != quitadas.rend(); ++r) {
        if (!r->alCerrar) continue;
        // deleteLater only queues the deletion, so the closed screen's pointer can still compare
        // equal here.
        const QVariant valor = (r->pantalla == pantalla) ? resultado : QVariant();
        // Guarded one by one, so a callback that throws does not keep the ones below it from
        // running.
        vigilar("navegador", [&] { r->alCerrar(valor); });
    }
}

void Navegador::retraducirTodo() {
    for (const Entrada& e : pila_)
        if (e.pantalla) vigilar("retraducir", [&] { e.pantalla->retraducir(); });
}

void Navegador::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || e->matches(QKeySequence::Back)) {
        volver();
        return;
    }
    QStackedWidget::keyPressEvent(e);
}
