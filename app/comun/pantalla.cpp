/*
 * Finds a widget's screen and a screen's environment by walking up the parent chain. Closing is
 * handed to the navigator, and does nothing on a screen that was never pushed.
 */
#include "comun/pantalla.h"

#include "comun/navegador.h"

Pantalla::Pantalla(QWidget* padre) : QWidget(padre) {}

Pantalla* Pantalla::de(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* p = qobject_cast<Pantalla*>(w)) return p;
    return nullptr;
}

void Pantalla::cerrar(const QVariant& resultado) {
    if (navegador_) navegador_->cerrar(this, resultado);
}

Entorno* Pantalla::entorno() {
    if (entorno_) return entorno_;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* proveedor = dynamic_cast<ProveedorEntorno*>(w)) {
            // Stored before the hook runs, so an entorno() call inside the hook returns at once
            // instead of calling it again.
            entorno_ = &proveedor->entornoProvisto();
            alEncontrarEntorno(*entorno_);
            break;
        }
    }
    return entorno_;
}

void Pantalla::fijarActiva(bool activa) {
    if (activa == activa_) return;
    activa_ = activa;
    Q_EMIT activaCambio(activa);
}
